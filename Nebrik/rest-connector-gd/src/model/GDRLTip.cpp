/*
 * Puts a rate and a tip type in front of GDRLAmount, which supplies the dictionary and ends the
 * chain.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTip.h"

namespace trovix {

void GDRLTip::deserialize(const platform::Value& json) {
    tipType_ = readKey(json, "tipType");
    // Needs tipType_ from the line above; for another type, a rate from an earlier read is
    // cleared.
    percentage_ = textOf(tipType_) == "PERCENTAGE" ? readKey(json, "percentage") : std::nullopt;
    GDRLAmount::deserialize(json);
}

platform::Dictionary& GDRLTip::serialize() {
    platform::Dictionary& root = GDRLAmount::serialize();
    writeKey("tipType", tipType_);
    writeKey("percentage", percentage_);
    writeKey("type", type_);
    return root;
}

std::optional<std::string> GDRLTip::calcHash() {
    appendNumberToHash(percentage_, 4);
    appendStringToHash(tipType_);
    return GDRLAmount::calcHash();
}

}  // namespace trovix
