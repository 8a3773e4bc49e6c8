/*
 * Fills one list entry from its JSON object, with nested objects going through recordOf and texts
 * through textOf.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionSummary.h"

namespace trovix {

namespace {

// Accepts the null pointer that findKey gives for a missing key. An empty object still counts as
// present: {} gives a set record with no members, unlike an unset one.
GDRLTransactionSummary::Record recordOf(const platform::Value* value) {
    if (value && value->ifDictionary()) return *value->ifDictionary();
    return std::nullopt;
}

}  // namespace

void GDRLTransactionSummary::deserialize(const platform::Value& json) {
    amount_ = recordOf(findKey(json, "amount"));
    commerceType_ = textOf(readKey(json, "commerceType"));
    keyedCard_ = recordOf(findKey(json, "keyedCard"));
    orderId_ = textOf(readKey(json, "orderId"));
    transactionDate_ = textOf(readKey(json, "transactionDate"));
    transactionState_ = textOf(readKey(json, "transactionState"));
    transactionStatus_ = textOf(readKey(json, "transactionStatus"));
    transactionType_ = textOf(readKey(json, "transactionType"));
    uniqueRef_ = textOf(readKey(json, "uniqueRef"));
    GDJSONModel::deserialize(json);
}

}  // namespace trovix
