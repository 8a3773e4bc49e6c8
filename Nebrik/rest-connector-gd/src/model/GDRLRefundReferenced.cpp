/*
 * Adds the original transaction's reference to the shared refund data.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLRefundReferenced.h"

namespace trovix {

void GDRLRefundReferenced::deserialize(const platform::Value& json) {
    uniqueRef_ = readKey(json, "uniqueRef");
    GDRLRefundBaseMethod::deserialize(json);
}

platform::Dictionary& GDRLRefundReferenced::serialize() {
    platform::Dictionary& root = GDRLRefundBaseMethod::serialize();
    writeKey("uniqueRef", uniqueRef_);
    return root;
}

std::optional<std::string> GDRLRefundReferenced::calcHash() {
    appendStringToHash(uniqueRef_);
    // Must come before the base call, which chains the kind right after the reason. For reference
    // "R" and reason "x" the values go in as R, x, REFERENCED.
    setType(platform::Value("REFERENCED"));
    return GDRLRefundBaseMethod::calcHash();
}

}  // namespace trovix
