/*
 * Carries two texts between JSON keys, members and the hash chain, through state held in the base
 * class.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomerDetails.h"

namespace trovix {

void GDRLCustomerDetails::deserialize(const platform::Value& json) {
    eMail_ = readKey(json, "eMail");
    mobileNumber_ = readKey(json, "mobileNumber");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLCustomerDetails::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("eMail", eMail_);
    writeKey("mobileNumber", mobileNumber_);
    return root;
}

std::optional<std::string> GDRLCustomerDetails::calcHash() {
    // The e-mail address goes in first, and the base call comes last because it returns the
    // result.
    appendStringToHash(eMail_);
    appendStringToHash(mobileNumber_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
