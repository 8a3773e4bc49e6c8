// The card part of a stored-card request: one of a keyed card, a track, a
// chip read as tags or as TLV text, or a wallet payload, under the
// stored-card keys ("keyedSecureCard", "trackSecureCard", "emvSecureCard",
// "emvTlvSecureCard", "applePay"). The chain takes emv, emvTlv,
// keyedSecureCard, track2, applePay. Reading takes the first key present of
// trackSecureCard, emvSecureCard, keyedSecureCard, emvTlvSecureCard,
// applePay and leaves the others unset.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLAppleWallet.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmv.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTlv.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLKeyedSecureCard.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTrackData.h"

namespace trovix {

class GDRLTokenMethod : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLKeyedSecureCard, keyedSecureCard, setKeyedSecureCard)
    GD_MODEL(GDRLTrackData, track2, setTrack2)
    GD_MODEL(GDRLEmv, emv, setEmv)
    GD_MODEL(GDRLEmvTlv, emvTlv, setEmvTlv)
    GD_MODEL(GDRLAppleWallet, applePay, setApplePay)

private:
    std::shared_ptr<GDRLKeyedSecureCard> keyedSecureCard_;
    std::shared_ptr<GDRLTrackData> track2_;
    std::shared_ptr<GDRLEmv> emv_;
    std::shared_ptr<GDRLEmvTlv> emvTlv_;
    std::shared_ptr<GDRLAppleWallet> applePay_;
};

}  // namespace trovix
