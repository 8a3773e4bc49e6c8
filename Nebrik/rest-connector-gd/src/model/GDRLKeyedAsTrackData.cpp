/*
 * Carries the encrypted data of a keyed card entry, with optional PIN details as a nested model,
 * between JSON, members and the hash chain. The fields are passed on as they come, with no
 * decryption here.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLKeyedAsTrackData.h"

namespace trovix {

void GDRLKeyedAsTrackData::deserialize(const platform::Value& json) {
    cardHolderName_ = readKey(json, "cardHolderName");
    cardType_ = readKey(json, "cardType");
    encryptedData_ = readKey(json, "encryptedData");
    firstDigitOfPan_ = readKey(json, "firstDigitOfPan");
    ksn_ = readKey(json, "ksn");
    serial_ = readKey(json, "serial");
    pinDetails_ = readModel<GDRLPinDetails>(json, "pinDetails");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLKeyedAsTrackData::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("cardHolderName", cardHolderName_);
    writeKey("cardType", cardType_);
    writeKey("encryptedData", encryptedData_);
    writeKey("firstDigitOfPan", firstDigitOfPan_);
    writeKey("ksn", ksn_);
    writeKey("serial", serial_);
    writeModel("pinDetails", pinDetails_.get());
    return root;
}

std::optional<std::string> GDRLKeyedAsTrackData::calcHash() {
    appendStringToHash(cardHolderName_);
    appendStringToHash(cardType_);
    appendStringToHash(encryptedData_);
    appendStringToHash(firstDigitOfPan_);
    appendStringToHash(ksn_);
    // The PIN details are chained before the serial number although they are read and written
    // last: the chain follows the alphabetical order of the keys. Moving this line changes the
    // hash.
    appendModelToHash(pinDetails_.get());
    appendStringToHash(serial_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
