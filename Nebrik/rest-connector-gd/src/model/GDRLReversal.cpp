/*
 * Reads, writes and chains a reversal on top of the signing base. The base runs last in calcHash
 * because it closes the chain with date and secret, and first in serialize.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLReversal.h"

namespace trovix {

void GDRLReversal::deserialize(const platform::Value& json) {
    uniqueRef_ = readKey(json, "uniqueRef");
    deviceType_ = readKey(json, "deviceType");
    reason_ = readKey(json, "reason");
    GDRLProtectedMethod::deserialize(json);
}

platform::Dictionary& GDRLReversal::serialize() {
    platform::Dictionary& root = GDRLProtectedMethod::serialize();
    writeKey("deviceType", deviceType_);
    writeKey("reason", reason_);
    writeKey("uniqueRef", uniqueRef_);
    writeModel("account", account_.get());
    writeKey("receiptDetailsRequired", receiptDetailsRequired_);
    return root;
}

std::optional<std::string> GDRLReversal::calcHash() {
    // The account leads the chain although it is written after the reference. A field appended
    // after the base call would not be covered by the digest.
    appendModelToHash(account_.get());
    appendStringToHash(deviceType_);
    appendStringToHash(reason_);
    appendStringToHash(uniqueRef_);
    return GDRLProtectedMethod::calcHash();
}

}  // namespace trovix
