/*
 * Carries a name and value pair between JSON, members and the hash chain, both handled as text.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLCustomField.h"

namespace trovix {

void GDRLCustomField::deserialize(const platform::Value& json) {
    name_ = readKey(json, "name");
    value_ = readKey(json, "value");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLCustomField::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("name", name_);
    writeKey("value", value_);
    return root;
}

std::optional<std::string> GDRLCustomField::calcHash() {
    // The name goes in before the value; the same two texts swapped are a different chain.
    appendStringToHash(name_);
    appendStringToHash(value_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
