/*
 * Moves four texts between their members and JSON keys and feeds them to the hash chain kept by
 * the base, in the same order throughout.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"

namespace trovix {

void GDRLAccount::deserialize(const platform::Value& json) {
    _operator_ = readKey(json, "operator");
    terminalCategory_ = readKey(json, "terminalCategory");
    terminalId_ = readKey(json, "terminalId");
    terminalType_ = readKey(json, "terminalType");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLAccount::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("operator", _operator_);
    writeKey("terminalCategory", terminalCategory_);
    writeKey("terminalId", terminalId_);
    writeKey("terminalType", terminalType_);
    return root;
}

std::optional<std::string> GDRLAccount::calcHash() {
    // The appends come before the base call because that call returns the result; swapping two of
    // them changes the hash for the same data.
    appendStringToHash(_operator_);
    appendStringToHash(terminalCategory_);
    appendStringToHash(terminalId_);
    appendStringToHash(terminalType_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
