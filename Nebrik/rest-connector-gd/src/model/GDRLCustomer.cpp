/*
 * Carries seven texts between JSON keys, members and the hash chain. A further field needs a line
 * in each of the three methods, since nothing here links them.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomer.h"

namespace trovix {

void GDRLCustomer::deserialize(const platform::Value& json) {
    city_ = readKey(json, "city");
    country_ = readKey(json, "country");
    eMail_ = readKey(json, "eMail");
    ipAddress_ = readKey(json, "ipAddress");
    mobileNumber_ = readKey(json, "mobileNumber");
    region_ = readKey(json, "region");
    signature_ = readKey(json, "signature");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLCustomer::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("city", city_);
    writeKey("country", country_);
    writeKey("eMail", eMail_);
    writeKey("ipAddress", ipAddress_);
    writeKey("mobileNumber", mobileNumber_);
    writeKey("region", region_);
    writeKey("signature", signature_);
    return root;
}

std::optional<std::string> GDRLCustomer::calcHash() {
    // The chain follows the alphabetical order of the keys. The signature is part of it, so it has
    // to be set before the hash is taken; a field changed afterwards is written with its new value
    // but is not in that hash.
    appendStringToHash(city_);
    appendStringToHash(country_);
    appendStringToHash(eMail_);
    appendStringToHash(ipAddress_);
    appendStringToHash(mobileNumber_);
    appendStringToHash(region_);
    appendStringToHash(signature_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
