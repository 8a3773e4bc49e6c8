/*
 * Puts a name and a rate in front of GDRLAmount, which supplies the dictionary when writing and
 * ends the chain.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTax.h"

namespace trovix {

void GDRLTax::deserialize(const platform::Value& json) {
    name_ = readKey(json, "name");
    percentage_ = readKey(json, "percentage");
    GDRLAmount::deserialize(json);
}

platform::Dictionary& GDRLTax::serialize() {
    platform::Dictionary& root = GDRLAmount::serialize();
    writeKey("name", name_);
    writeKey("percentage", percentage_);
    return root;
}

std::optional<std::string> GDRLTax::calcHash() {
    appendStringToHash(name_);
    // Five places here, but four for the rate in GDRLTip; the number of places is part of the
    // chain.
    appendNumberToHash(percentage_, 5);
    return GDRLAmount::calcHash();
}

}  // namespace trovix
