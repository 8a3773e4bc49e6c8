/*
 * Reads, writes and chains one list of GDRLTip entries.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTips.h"

namespace trovix {

void GDRLTips::deserialize(const platform::Value& json) {
    // Starts from an empty list, so earlier entries are dropped and a missing key still gives a
    // list, which serialize() writes under "tip".
    tip_ = GDJSONArray();
    if (auto list = readKey(json, "tip")) tip_.deserialize(*list, GDJSONArray::classOf<GDRLTip>());
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLTips::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    root.set("tip", platform::Value(tip_.serialize()));
    return root;
}

std::optional<std::string> GDRLTips::calcHash() {
    appendArrayToHash(&tip_.elements());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
