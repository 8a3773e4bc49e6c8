/*
 * Reads the result code and text of a reply, keeping the "description" key in
 * descriptionResponse_.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLResponse.h"

namespace trovix {

void GDRLResponse::deserialize(const platform::Value& json) {
    code_ = readKey(json, "code");
    descriptionResponse_ = readKey(json, "description");
    GDJSONModel::deserialize(json);
}

}  // namespace trovix
