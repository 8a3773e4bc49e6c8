/*
 * Reads, writes and chains the account and three entry lists of a settings update. Entries to
 * create or update become GDRLTipOrTax objects, while entries to delete stay plain JSON values.
 * GDRLProtectedMethod adds the signing part when writing and chaining.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalUpdate.h"

#include "Nebrik/rest-connector-gd/src/model/GDRLTipOrTax.h"

namespace trovix {

void GDRLTerminalUpdate::deserialize(const platform::Value& json) {
    account_ = readModel<GDRLAccount>(json, "account");
    // Emptied first, so a missing key gives an empty list and not the entries of an earlier read.
    settingCreate_ = GDJSONArray();
    settingUpdate_ = GDJSONArray();
    if (const platform::Value* list = findKey(json, "settingCreate")) settingCreate_.deserialize(*list, GDJSONArray::classOf<GDRLTipOrTax>());
    if (const platform::Value* list = findKey(json, "settingUpdate")) settingUpdate_.deserialize(*list, GDJSONArray::classOf<GDRLTipOrTax>());
    settingDelete_.clear();
    // A value that is not an array leaves the list empty.
    if (const platform::Value* list = findKey(json, "settingDelete"); list && list->ifArray()) settingDelete_ = *list->ifArray();
}

platform::Dictionary& GDRLTerminalUpdate::serialize() {
    platform::Dictionary& root = GDRLProtectedMethod::serialize();
    writeModel("account", account_.get());
    // The three lists are written even when empty, so their keys are there in each request.
    root.set("settingCreate", platform::Value(settingCreate_.serialize()));
    root.set("settingDelete", platform::Value(settingDelete_));
    root.set("settingUpdate", platform::Value(settingUpdate_.serialize()));
    return root;
}

std::optional<std::string> GDRLTerminalUpdate::calcHash() {
    appendModelToHash(account_.get());
    appendArrayToHash(&settingCreate_.elements());
    appendArrayToHash(&settingDelete_);
    appendArrayToHash(&settingUpdate_.elements());
    return GDRLProtectedMethod::calcHash();
}

}  // namespace trovix
