/*
 * Selects between the two kinds of refund by which pointer is set; writing and chaining visit both
 * pointers.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLRefundMethod.h"

namespace trovix {

void GDRLRefundMethod::deserialize(const platform::Value& json) {
    // Needed because the unreferenced part is assigned only when "referenced" is missing; without
    // the reset, a reused object could end up holding both kinds.
    refundUnreferenced_.reset();
    refundReferenced_ = readModel<GDRLRefundReferenced>(json, "referenced");
    if (!refundReferenced_) refundUnreferenced_ = readModel<GDRLRefundUnreferenced>(json, "unreferenced");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLRefundMethod::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeModel("referenced", refundReferenced_.get());
    writeModel("unreferenced", refundUnreferenced_.get());
    return root;
}

std::optional<std::string> GDRLRefundMethod::calcHash() {
    appendModelToHash(refundReferenced_.get());
    appendModelToHash(refundUnreferenced_.get());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
