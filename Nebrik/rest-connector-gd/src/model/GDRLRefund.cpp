/*
 * Puts the refund method in front of the base's chain but after the base's keys in the JSON, so
 * chaining and writing run in opposite orders.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLRefund.h"

namespace trovix {

void GDRLRefund::deserialize(const platform::Value& json) {
    refundMethod_ = readModel<GDRLRefundMethod>(json, "refundMethod");
    // After reading, refundMethod_ is never null, so callers can go straight to its parts.
    if (!refundMethod_) refundMethod_ = std::make_shared<GDRLRefundMethod>();
    GDRLTransaction::deserialize(json);
}

platform::Dictionary& GDRLRefund::serialize() {
    platform::Dictionary& root = GDRLTransaction::serialize();
    writeModel("refundMethod", refundMethod_.get());
    writeKey("receiptDetailsRequired", receiptDetailsRequired());
    return root;
}

std::optional<std::string> GDRLRefund::calcHash() {
    appendModelToHash(refundMethod_.get());
    return GDRLTransaction::calcHash();
}

}  // namespace trovix
