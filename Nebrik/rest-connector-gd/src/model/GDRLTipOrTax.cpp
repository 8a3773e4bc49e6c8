/*
 * Wraps a tax or a tip under its own key; if both are set, both are written and chained, the tax
 * first.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTipOrTax.h"

namespace trovix {

void GDRLTipOrTax::deserialize(const platform::Value& json) {
    // Assigned only when the key is found, so a missing key leaves the current tip in place.
    if (auto tip = readModel<GDRLTerminalTip>(json, "tip")) tip_ = std::move(tip);
    if (auto tax = readModel<GDRLTerminalTax>(json, "tax")) tax_ = std::move(tax);
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLTipOrTax::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeModel("tax", tax_.get());
    writeModel("tip", tip_.get());
    return root;
}

std::optional<std::string> GDRLTipOrTax::calcHash() {
    appendModelToHash(tax_.get());
    appendModelToHash(tip_.get());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
