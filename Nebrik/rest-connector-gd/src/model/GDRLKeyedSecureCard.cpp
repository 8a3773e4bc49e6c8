/*
 * Handles a card to be stored as GDRLKeyedCard handles its card, but reads and writes the security
 * code under another key.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLKeyedSecureCard.h"

#include "Nebrik/rest-connector-gd/src/model/GDRLText.h"

namespace trovix {

void GDRLKeyedSecureCard::deserialize(const platform::Value& json) {
    cvv_ = readKey(json, "cardCvv");
    GDRLCardDetails::deserialize(json);
}

platform::Dictionary& GDRLKeyedSecureCard::serialize() {
    platform::Dictionary& root = GDRLCardDetails::serialize();
    writeKey("cardCvv", cvv_);
    return root;
}

std::optional<std::string> GDRLKeyedSecureCard::calcHash() {
    appendStringToHash(cvv_);
    return GDRLCardDetails::calcHash();
}

void GDRLKeyedSecureCard::maskData() {
    const auto code = textOf(cvv_);
    // The test of `code` stands first so that an unset code is not dereferenced: "123" gives
    // "***", "1234" gives "****".
    cvv_ = platform::Value(code && GDRLText::characters(*code).size() == 3 ? "***" : "****");
    GDRLCardDetails::maskData();
}

}  // namespace trovix
