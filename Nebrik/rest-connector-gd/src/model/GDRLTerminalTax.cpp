/*
 * Reads, writes and chains one tax rate entry. GDJSONModel supplies the dictionary, so it is
 * called first in serialize(), and it ends the chain, so it is called last in calcHash().
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTax.h"

namespace trovix {

void GDRLTerminalTax::deserialize(const platform::Value& json) {
    name_ = readKey(json, "name");
    percentage_ = readKey(json, "percentage");
    uid_ = readKey(json, "uid");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLTerminalTax::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("name", name_);
    writeKey("percentage", percentage_);
    writeKey("uid", uid_);
    return root;
}

std::optional<std::string> GDRLTerminalTax::calcHash() {
    appendStringToHash(name_);
    appendNumberToHash(percentage_, 5);
    appendStringToHash(uid_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
