/*
 * Maps an update of an earlier transaction to its message and its hash chain. Parts are optional
 * models: reading a key that is missing leaves the pointer null. The signing base class goes first
 * when writing and last when chaining, where it closes the chain.
 */
#include "Nebrik/rest-connector-gd/src/model/TransactionUpdate.h"

namespace trovix {

// Leaves tipAdjustment_ as it was, so a tip set before the read is kept.
void TransactionUpdate::deserialize(const platform::Value& json) {
    account_ = readModel<GDRLAccount>(json, "account");
    customerDetails_ = readModel<GDRLCustomerDetails>(json, "customerDetails");
    issuerScriptResults_ = readModel<GDRLEmv>(json, "issuerScriptResults");
    uniqueRef_ = readKey(json, "uniqueRef");
    customerSignature_ = readModel<GDRLCustomerSignature>(json, "customerSignature");
    GDRLProtectedMethod::deserialize(json);
}

platform::Dictionary& TransactionUpdate::serialize() {
    platform::Dictionary& root = GDRLProtectedMethod::serialize();
    writeModel("account", account_.get());
    writeModel("customerDetails", customerDetails_.get());
    writeModel("issuerScriptResults", issuerScriptResults_.get());
    writeKey("uniqueRef", uniqueRef_);
    writeModel("tipAdjustment", tipAdjustment_.get());
    writeModel("customerSignature", customerSignature_.get());
    return root;
}

std::optional<std::string> TransactionUpdate::calcHash() {
    // This order is neither alphabetical, as in GDRLTransactionListRequest, nor the write order.
    // Sorting the lines would change the hash.
    appendModelToHash(account_.get());
    appendStringToHash(uniqueRef_);
    appendModelToHash(issuerScriptResults_.get());
    appendModelToHash(customerSignature_.get());
    appendModelToHash(customerDetails_.get());
    appendModelToHash(tipAdjustment_.get());
    return GDRLProtectedMethod::calcHash();
}

}  // namespace trovix
