/*
 * Holds the tax lines, taken either from a GDRLTax object passed by reference or from a JSON
 * array.
 */
#include "Nebrik/rest-connector-gd/src/model/Taxes.h"

namespace trovix {

void Taxes::deserialize(const platform::Value& json) {
    tax_ = GDJSONArray();
    if (auto single = json.objectAs<GDRLTax>()) {
        // Changes the referenced object itself, so its other holders see the new name too. A name
        // that was never set stays unset.
        if (single->name() && single->name()->isNull()) single->setName(platform::Value("null"));
        tax_.append(single);
        return;
    }
    if (auto list = readKey(json, "tax")) tax_.deserialize(*list, GDJSONArray::classOf<GDRLTax>());
    GDJSONModel::deserialize(json);
}

platform::Dictionary& Taxes::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    // Set on each write, even when the list is empty.
    root.set("tax", platform::Value(tax_.serialize()));
    return root;
}

std::optional<std::string> Taxes::calcHash() {
    appendArrayToHash(&tax_.elements());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
