/*
 * Fills the merchant's fields from one JSON object, each under its own key, then lets the base
 * class read the same object.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLMerchantDetails.h"

namespace trovix {

void GDRLMerchantDetails::deserialize(const platform::Value& json) {
    name_ = readKey(json, "name");
    city_ = readKey(json, "city");
    address1_ = readKey(json, "address1");
    address2_ = readKey(json, "address2");
    address3_ = readKey(json, "address3");
    country_ = readKey(json, "country");
    phone_ = readKey(json, "phone");
    GDJSONModel::deserialize(json);
}

}  // namespace trovix
