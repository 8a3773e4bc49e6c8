/*
 * Reads, writes and chains a list under a key that the derived class supplies.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLElementList.h"

namespace trovix {

void GDRLElementList::deserialize(const platform::Value& json) {
    // A fresh list first, so a missing key leaves no old elements.
    list_ = GDJSONArray();
    if (const platform::Value* value = findKey(json, key_)) list_.deserialize(*value, elementClass_);
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLElementList::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    // The key is written even for an empty list.
    root.set(key_, platform::Value(list_.serialize()));
    return root;
}

std::optional<std::string> GDRLElementList::calcHash() {
    appendArrayToHash(&list_.elements());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
