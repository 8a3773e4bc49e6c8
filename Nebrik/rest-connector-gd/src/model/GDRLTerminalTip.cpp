/*
 * Reads, writes and chains one tip choice, where the tip type decides which of two values a read
 * keeps.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTip.h"

namespace trovix {

void GDRLTerminalTip::deserialize(const platform::Value& json) {
    tipType_ = readKey(json, "tipType");
    // Needs tipType_ from the line above. With type "PERCENTAGE", percentage 10 and amount 2, the
    // 10 is kept and the 2 is ignored; the other field is cleared of any earlier value.
    if (textOf(tipType_) == "PERCENTAGE") {
        percentage_ = readKey(json, "percentage");
        amount_ = std::nullopt;
    } else {
        amount_ = readKey(json, "amount");
        percentage_ = std::nullopt;
    }
    uid_ = readKey(json, "uid");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLTerminalTip::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("amount", amount_);
    writeKey("tipType", tipType_);
    writeKey("percentage", percentage_);
    writeKey("uid", uid_);
    return root;
}

std::optional<std::string> GDRLTerminalTip::calcHash() {
    appendNumberToHash(amount_, 2);
    appendNumberToHash(percentage_, 4);
    appendStringToHash(tipType_);
    appendStringToHash(uid_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
