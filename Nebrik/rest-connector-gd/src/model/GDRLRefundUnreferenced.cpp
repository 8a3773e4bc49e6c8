/*
 * Adds card, stored reference and order id to the shared refund data. Its own values are chained
 * before the base adds reason and kind, but written after the base's keys.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLRefundUnreferenced.h"

namespace trovix {

void GDRLRefundUnreferenced::deserialize(const platform::Value& json) {
    cardDetails_ = readModel<GDRLCardDetails>(json, "cardDetails");
    track2_ = readModel<GDRLTrackData>(json, "track2");
    cardRef_ = readKey(json, "cardRef");
    orderId_ = readKey(json, "orderId");
    GDRLRefundBaseMethod::deserialize(json);
}

platform::Dictionary& GDRLRefundUnreferenced::serialize() {
    platform::Dictionary& root = GDRLRefundBaseMethod::serialize();
    writeModel("cardDetails", cardDetails_.get());
    writeModel("track2", track2_.get());
    writeKey("cardRef", cardRef_);
    writeKey("orderId", orderId_);
    return root;
}

std::optional<std::string> GDRLRefundUnreferenced::calcHash() {
    appendModelToHash(cardDetails_.get());
    // The card reference is chained between card details and track, although serialize writes it
    // after the track. The signature depends on this order.
    appendStringToHash(cardRef_);
    appendModelToHash(track2_.get());
    appendStringToHash(orderId_);
    setType(platform::Value("UNREFERENCED"));
    return GDRLRefundBaseMethod::calcHash();
}

}  // namespace trovix
