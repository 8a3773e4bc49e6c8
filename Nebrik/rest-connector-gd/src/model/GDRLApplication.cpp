/*
 * Fills four fields from one settings entry; each is reassigned on every read, so no value from an
 * earlier read stays.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLApplication.h"

namespace trovix {

void GDRLApplication::deserialize(const platform::Value& json) {
    applicationMatchType_ = readKey(json, "applicationMatchType");
    card_ = readKey(json, "card");
    identifier_ = readKey(json, "identifier");
    version_ = readKey(json, "version");
    GDJSONModel::deserialize(json);
}

}  // namespace trovix
