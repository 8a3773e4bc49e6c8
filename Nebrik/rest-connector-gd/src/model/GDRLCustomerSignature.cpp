/*
 * Carries one signature text unchanged between JSON, its member and the hash chain; the text has
 * to be set before serialize or calcHash runs to be included.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomerSignature.h"

namespace trovix {

void GDRLCustomerSignature::deserialize(const platform::Value& json) {
    signature_ = readKey(json, "signature");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLCustomerSignature::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("signature", signature_);
    return root;
}

std::optional<std::string> GDRLCustomerSignature::calcHash() {
    appendStringToHash(signature_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
