/*
 * Carries the four fields of a tag between JSON, members and the hash chain, where lists of tags
 * use it as their element.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTag.h"

namespace trovix {

void GDRLEmvTag::deserialize(const platform::Value& json) {
    decimal_ = readKey(json, "decimal");
    _description_ = readKey(json, "description");
    hex_ = readKey(json, "hex");
    value_ = readKey(json, "value");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLEmvTag::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("decimal", decimal_);
    writeKey("description", _description_);
    writeKey("hex", hex_);
    writeKey("value", value_);
    return root;
}

std::optional<std::string> GDRLEmvTag::calcHash() {
    // The decimal tag is chained as a number and the hex tag as text; neither is derived from the
    // other here, so they can differ.
    appendNumberToHash(decimal_, 0);
    appendStringToHash(_description_);
    appendStringToHash(hex_);
    appendStringToHash(value_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
