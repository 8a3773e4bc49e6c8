// A refund to a card presented now: keyed (`cardDetails`) or swiped with
// encrypted track data (`track2`), with the merchant's order id.
// `cardRef` (a stored-card reference) is carried but no converter sets it.
// Chained as the card details' chain, cardRef, the track's chain, orderId,
// reason, "UNREFERENCED". Card data: copied into the message and nowhere
// else.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLCardDetails.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLRefundBaseMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTrackData.h"

namespace trovix {

class GDRLRefundUnreferenced : public GDRLRefundBaseMethod {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLCardDetails, cardDetails, setCardDetails)
    GD_FIELD(cardRef, setCardRef)
    GD_MODEL(GDRLTrackData, track2, setTrack2)
    GD_FIELD(orderId, setOrderId)

private:
    std::shared_ptr<GDRLCardDetails> cardDetails_;
    Field cardRef_;
    std::shared_ptr<GDRLTrackData> track2_;
    Field orderId_;
};

}  // namespace trovix
