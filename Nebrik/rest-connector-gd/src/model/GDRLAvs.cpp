/*
 * Carries two texts between JSON, members and the hash chain, with the base class holding the
 * dictionary and the chain.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLAvs.h"

namespace trovix {

void GDRLAvs::deserialize(const platform::Value& json) {
    address1_ = readKey(json, "address1");
    postCode_ = readKey(json, "postCode");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLAvs::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("address1", address1_);
    writeKey("postCode", postCode_);
    return root;
}

std::optional<std::string> GDRLAvs::calcHash() {
    // Both texts go in before the base call, whose return value is the finished result.
    appendStringToHash(address1_);
    appendStringToHash(postCode_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
