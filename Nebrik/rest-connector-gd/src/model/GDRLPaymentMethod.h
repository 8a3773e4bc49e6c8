// The card part of a sale: exactly one way of presenting the card, set by
// the payment builders (chip as tags or as TLV text, swipe, contactless
// stripe, keyed in clear, keyed and encrypted by the reader, wallet). Only
// the alternative that is set is written; the chain takes emv, emvTlv,
// keyedCard, keyedAsTrack2, track2, track2Contactless, applePay. Reading
// takes the first key present of track2Contactless, track2, emv,
// keyedCard, emvTlv, applePay, keyedAsTrack2 and leaves the others unset.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAppleWallet.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmv.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTlv.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLKeyedAsTrackData.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLKeyedCard.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTrackData.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTrackDataContactless.h"

namespace trovix {

class GDRLPaymentMethod : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLTrackData, track2, setTrack2)
    GD_MODEL(GDRLTrackDataContactless, track2Contactless, setTrack2Contactless)
    GD_MODEL(GDRLEmv, emv, setEmv)
    GD_MODEL(GDRLEmvTlv, emvTlv, setEmvTlv)
    GD_MODEL(GDRLKeyedCard, keyedCard, setKeyedCard)
    GD_MODEL(GDRLAppleWallet, applePay, setApplePay)
    GD_MODEL(GDRLKeyedAsTrackData, keyedAsTrack2, setKeyedAsTrack2)

private:
    std::shared_ptr<GDRLTrackData> track2_;
    std::shared_ptr<GDRLTrackDataContactless> track2Contactless_;
    std::shared_ptr<GDRLEmv> emv_;
    std::shared_ptr<GDRLEmvTlv> emvTlv_;
    std::shared_ptr<GDRLKeyedCard> keyedCard_;
    std::shared_ptr<GDRLAppleWallet> applePay_;
    std::shared_ptr<GDRLKeyedAsTrackData> keyedAsTrack2_;
};

}  // namespace trovix
