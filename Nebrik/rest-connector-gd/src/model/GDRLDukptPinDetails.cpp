/*
 * Carries the encrypted PIN block and its key serial number as plain fields; no decryption takes
 * place here.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLDukptPinDetails.h"

namespace trovix {

void GDRLDukptPinDetails::deserialize(const platform::Value& json) {
    pin_ = readKey(json, "pin");
    pinKsn_ = readKey(json, "pinKsn");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLDukptPinDetails::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("pin", pin_);
    writeKey("pinKsn", pinKsn_);
    return root;
}

std::optional<std::string> GDRLDukptPinDetails::calcHash() {
    // Both texts are chained as stored, so a change of letter case in either would change the
    // hash.
    appendStringToHash(pin_);
    appendStringToHash(pinKsn_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
