/*
 * Reads, writes, chains and masks a keyed card by handling the security code here and leaving the
 * other card fields to GDRLCardDetails.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLKeyedCard.h"

#include "Nebrik/rest-connector-gd/src/model/GDRLText.h"

namespace trovix {

void GDRLKeyedCard::deserialize(const platform::Value& json) {
    cvv_ = readKey(json, "cvv");
    GDRLCardDetails::deserialize(json);
}

platform::Dictionary& GDRLKeyedCard::serialize() {
    platform::Dictionary& root = GDRLCardDetails::serialize();
    writeKey("cvv", cvv_);
    return root;
}

std::optional<std::string> GDRLKeyedCard::calcHash() {
    // Swapping these two calls would move the code behind the details and change the hash.
    appendStringToHash(cvv_);
    return GDRLCardDetails::calcHash();
}

void GDRLKeyedCard::maskData() {
    const auto code = textOf(cvv_);
    cvv_ = platform::Value(code && GDRLText::characters(*code).size() == 3 ? "***" : "****");
    GDRLCardDetails::maskData();
}

}  // namespace trovix
