/*
 * Carries one text between its JSON key, the member and the hash chain without looking inside it;
 * the base serialize runs first because writeKey is given no dictionary.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLAppleWallet.h"

namespace trovix {

void GDRLAppleWallet::deserialize(const platform::Value& json) {
    payload_ = readKey(json, "payload");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLAppleWallet::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("payload", payload_);
    return root;
}

std::optional<std::string> GDRLAppleWallet::calcHash() {
    appendStringToHash(payload_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
