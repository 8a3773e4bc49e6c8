/*
 * Reads, writes and chains the part that payments share, around the signing base class. Reading
 * goes through readRecord, so after it the three records can be used without a null check; before
 * it they are null unless set.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTransaction.h"

namespace trovix {

namespace {

// A new record read from the value under `key`, or an empty one.
template <class T>
std::shared_ptr<T> readRecord(const platform::Value& json, const char* key) {
    // The record is made before the key is looked up, so a missing key, or json that is not an
    // object, still yields one, read from a default Value. Given only "amount", the account and
    // customer records exist but hold nothing.
    auto record = std::make_shared<T>();
    const auto* object = json.ifDictionary();
    const platform::Value* value = object ? object->get(key) : nullptr;
    record->deserialize(value ? *value : platform::Value());
    return record;
}

}  // namespace

void GDRLTransaction::deserialize(const platform::Value& json) {
    account_ = readRecord<GDRLAccount>(json, "account");
    amount_ = readRecord<GDRLAmount>(json, "amount");
    autoReady_ = readKey(json, "autoReady");
    customer_ = readRecord<GDRLCustomer>(json, "customer");
    GDRLProtectedMethod::deserialize(json);
}

platform::Dictionary& GDRLTransaction::serialize() {
    platform::Dictionary& root = GDRLProtectedMethod::serialize();
    writeModel("account", account_.get());
    writeModel("amount", amount_.get());
    writeKey("autoReady", autoReady_);
    writeModel("customer", customer_.get());
    return root;
}

std::optional<std::string> GDRLTransaction::calcHash() {
    appendModelToHash(account_.get());
    appendModelToHash(amount_.get());
    appendNumberToHash(autoReady_, 0);
    appendModelToHash(customer_.get());
    // Last, because the base appends its own part and returns the result; anything appended after
    // it would be missing from the returned hash.
    return GDRLProtectedMethod::calcHash();
}

}  // namespace trovix
