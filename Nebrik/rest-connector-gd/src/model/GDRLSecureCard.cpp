/*
 * Moves one stored card between JSON, its fields and the chain that is signed. Each method handles
 * the card's own keys and leaves the signing keys to GDRLProtectedMethod. Writing calls the base
 * first, because it hands out the dictionary to fill; chaining calls it last, because its result
 * is the one returned.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLSecureCard.h"

namespace trovix {

void GDRLSecureCard::deserialize(const platform::Value& json) {
    terminalId_ = readKey(json, "terminalId");
    cardEntryMode_ = readKey(json, "cardEntryMode");
    cardReference_ = readKey(json, "cardReference");
    customer_ = std::make_shared<GDRLCustomer>();
    // A missing key is replaced by a default Value, so the new object is still read and customer_
    // is not null afterwards.
    customer_->deserialize(readKey(json, "customer").value_or(platform::Value()));
    // Cleared first, so a list from an earlier read does not survive JSON without the key.
    customFields_.reset();
    if (const auto fields = readKey(json, "customFields")) {
        // Set before the inner key is looked up: {"customFields": {}} gives a list that is set but
        // empty, which serialize() writes back.
        customFields_.emplace();
        if (const auto list = readKey(*fields, "customField")) {
            customFields_->deserialize(*list, GDJSONArray::classOf<GDRLCustomField>());
        }
    }
    deviceType_ = readKey(json, "deviceType");
    merchantReference_ = readKey(json, "merchantReference");
    tokenMethod_ = std::make_shared<GDRLTokenMethod>();
    tokenMethod_->deserialize(readKey(json, "tokenMethod").value_or(platform::Value()));
    permittedTerminals_ = readKey(json, "permittedTerminals");
    GDRLProtectedMethod::deserialize(json);
}

platform::Dictionary& GDRLSecureCard::serialize() {
    platform::Dictionary& root = GDRLProtectedMethod::serialize();
    writeKey("terminalId", terminalId_);
    writeKey("cardEntryMode", cardEntryMode_);
    writeKey("cardReference", cardReference_);
    writeModel("customer", customer_.get());
    if (customFields_) {
        platform::Dictionary fields;
        fields.set("customField", platform::Value(customFields_->serialize()));
        root.set("customFields", platform::Value(std::move(fields)));
    }
    writeKey("deviceType", deviceType_);
    writeKey("merchantReference", merchantReference_);
    writeModel("tokenMethod", tokenMethod_.get());
    writeKey("permittedTerminals", permittedTerminals_);
    return root;
}

// The order of these calls is part of the signed result. Swapping two of them changes the hash
// while the JSON stays the same.
std::optional<std::string> GDRLSecureCard::calcHash() {
    appendStringToHash(cardEntryMode_);
    appendStringToHash(cardReference_);
    appendModelToHash(customer_.get());
    if (customFields_) appendArrayToHash(&customFields_->elements());
    appendStringToHash(deviceType_);
    appendStringToHash(merchantReference_);
    appendStringToHash(permittedTerminals_);
    appendStringToHash(terminalId_);
    appendModelToHash(tokenMethod_.get());
    return GDRLProtectedMethod::calcHash();
}

}  // namespace trovix
