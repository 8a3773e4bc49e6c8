/*
 * Fills three fields from one settings entry, without decoding or checking their contents here.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLCaCertificate.h"

namespace trovix {

void GDRLCaCertificate::deserialize(const platform::Value& json) {
    certificate_ = readKey(json, "certificate");
    exponent_ = readKey(json, "exponent");
    rid_ = readKey(json, "rid");
    GDJSONModel::deserialize(json);
}

}  // namespace trovix
