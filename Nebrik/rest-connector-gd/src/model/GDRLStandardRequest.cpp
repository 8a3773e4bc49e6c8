/*
 * Reads, writes and chains the account and key of a key-exchange request; GDRLProtectedMethod adds
 * the signing part when writing and chaining.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLStandardRequest.h"

namespace trovix {

void GDRLStandardRequest::deserialize(const platform::Value& json) {
    // Reset first, so JSON without "account" leaves a null pointer and not the account of an
    // earlier read.
    account_ = nullptr;
    if (auto account = readKey(json, "account")) {
        account_ = std::make_shared<GDRLAccount>();
        account_->deserialize(*account);
    }
    apiKey_ = readKey(json, "apiKey");
}

platform::Dictionary& GDRLStandardRequest::serialize() {
    platform::Dictionary& root = GDRLProtectedMethod::serialize();
    writeModel("account", account_.get());
    writeKey("apiKey", apiKey_);
    return root;
}

std::optional<std::string> GDRLStandardRequest::calcHash() {
    appendModelToHash(account_.get());
    appendStringToHash(apiKey_);
    return GDRLProtectedMethod::calcHash();
}

}  // namespace trovix
