/*
 * Moves four card fields between JSON, members and the hash chain, and can mask the number.
 * Masking overwrites the stored number, so a later serialize or calcHash works on the masked text.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLCardDetails.h"

#include "Nebrik/rest-connector-gd/src/model/GDRLText.h"

namespace trovix {

void GDRLCardDetails::deserialize(const platform::Value& json) {
    cardHolderName_ = readKey(json, "cardHolderName");
    cardNumber_ = readKey(json, "cardNumber");
    cardType_ = readKey(json, "cardType");
    expiryDate_ = readKey(json, "expiryDate");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLCardDetails::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("cardHolderName", cardHolderName_);
    writeKey("cardNumber", cardNumber_);
    writeKey("cardType", cardType_);
    writeKey("expiryDate", expiryDate_);
    return root;
}

std::optional<std::string> GDRLCardDetails::calcHash() {
    appendStringToHash(cardHolderName_);
    appendStringToHash(cardNumber_);
    appendStringToHash(cardType_);
    appendStringToHash(expiryDate_);
    return GDJSONModel::calcHash();
}

// The mask has sixteen positions: 1234567890123456 becomes 1234********3456, a number of fifteen
// characters shows its last three, and characters after the sixteenth are cut off.
void GDRLCardDetails::maskData() { maskCardNumber("####********####"); }

void GDRLCardDetails::maskCardNumber(const std::string& mask) {
    if (!cardNumber_) return;
    const auto number = textOf(cardNumber_);
    if (!number) {
        cardNumber_.reset();
        return;
    }
    const std::vector<std::string> digits = GDRLText::characters(*number);
    std::string masked;
    std::size_t position = 0;
    for (const std::string& m : GDRLText::characters(mask)) {
        // Other mask characters are skipped without using up a position, so the mask "## **" turns
        // "1234" into "12**".
        if (m != "*" && m != "#") continue;
        if (position < digits.size()) masked += m == "*" ? m : digits[position];
        ++position;
    }
    cardNumber_ = platform::Value(std::move(masked));
}

}  // namespace trovix
