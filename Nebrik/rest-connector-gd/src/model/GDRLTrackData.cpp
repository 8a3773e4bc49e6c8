/*
 * Carries a swiped card from JSON into fields, and from the fields into the message dictionary and
 * the hash chain, where the base class supplies the dictionary and finishes the hash.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTrackData.h"

namespace trovix {

// Does not touch fallbackReason_ or pinDetails_, so values set before a read stay in place.
void GDRLTrackData::deserialize(const platform::Value& json) {
    cardHolderName_ = readKey(json, "cardHolderName");
    cardType_ = readKey(json, "cardType");
    contactless_ = readKey(json, "contactless");
    encryptedData_ = readKey(json, "encryptedData");
    fallback_ = readKey(json, "fallback");
    ksn_ = readKey(json, "ksn");
    serial_ = readKey(json, "serial");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLTrackData::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("cardHolderName", cardHolderName_);
    writeKey("cardType", cardType_);
    writeKey("contactless", contactless_);
    writeKey("encryptedData", encryptedData_);
    writeKey("fallback", fallback_);
    writeKey("fallbackReason", fallbackReason_);
    writeKey("ksn", ksn_);
    writeKey("serial", serial_);
    writeModel("pinDetails", pinDetails_.get());
    return root;
}

std::optional<std::string> GDRLTrackData::calcHash() {
    // The appends follow the alphabetical order of the JSON keys, so a new field goes in at its
    // key's place, not at the end. That is why pinDetails is chained before serial although it is
    // written last.
    appendStringToHash(cardHolderName_);
    appendStringToHash(cardType_);
    appendNumberToHash(contactless_, 0);
    appendStringToHash(encryptedData_);
    appendNumberToHash(fallback_, 0);
    appendStringToHash(fallbackReason_);
    appendStringToHash(ksn_);
    appendModelToHash(pinDetails_.get());
    appendStringToHash(serial_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
