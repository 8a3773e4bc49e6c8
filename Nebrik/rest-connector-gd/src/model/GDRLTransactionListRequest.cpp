/*
 * Holds the filter of a list request and feeds it to the signing base class. The fields are filled
 * by the setters or by reading, then chained by calcHash(). The two batch flags can be set
 * together from one state number.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionListRequest.h"

namespace trovix {

void GDRLTransactionListRequest::setBatchState(int state) {
    // Both flags get a value on each call, so neither keeps an older one: state 0 gives true and
    // false, 1 false and true, 2 true twice, and 3 false twice.
    isOpenBatch_ = platform::Value(state == 0 || state == 2);
    isClosedBatch_ = platform::Value(state == 1 || state == 2);
}

void GDRLTransactionListRequest::deserialize(const platform::Value& json) {
    orderId_ = readKey(json, "orderId");
    startDate_ = readKey(json, "startDate");
    endDate_ = readKey(json, "endDate");
    isOpenBatch_ = readKey(json, "isOpenBatch");
    isClosedBatch_ = readKey(json, "isClosedBatch");
    count_ = readKey(json, "count");
    page_ = readKey(json, "page");
    GDRLProtectedMethod::deserialize(json);
}

platform::Dictionary& GDRLTransactionListRequest::serialize() {
    platform::Dictionary& root = GDRLProtectedMethod::serialize();
    writeKey("orderId", orderId_);
    writeKey("startDate", startDate_);
    writeKey("endDate", endDate_);
    writeKey("isOpenBatch", isOpenBatch_);
    writeKey("isClosedBatch", isClosedBatch_);
    writeKey("count", count_);
    writeKey("page", page_);
    return root;
}

std::optional<std::string> GDRLTransactionListRequest::calcHash() {
    // This order differs from the write order above and decides the hash, so a new key must be
    // placed by its name. The 0 asks for no decimal places.
    appendNumberToHash(count_, 0);
    appendStringToHash(endDate_);
    appendNumberToHash(isClosedBatch_, 0);
    appendNumberToHash(isOpenBatch_, 0);
    appendStringToHash(orderId_);
    appendNumberToHash(page_, 0);
    appendStringToHash(startDate_);
    return GDRLProtectedMethod::calcHash();
}

}  // namespace trovix
