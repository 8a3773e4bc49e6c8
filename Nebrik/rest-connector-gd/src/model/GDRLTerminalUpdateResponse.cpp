/*
 * Stores the parts of an update reply that are present; a field whose key is missing keeps the
 * value it had before the read.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalUpdateResponse.h"

namespace trovix {

void GDRLTerminalUpdateResponse::deserialize(const platform::Value& json) {
    if (auto entry = readModel<GDRLTipOrTax>(json, "settingCreate")) settingCreate_.emplace({std::move(entry)});
    if (auto entry = readModel<GDRLTipOrTax>(json, "settingUpdate")) settingUpdate_.emplace({std::move(entry)});
    if (auto value = readKey(json, "settingDelete")) settingDelete_ = std::move(value);
}

}  // namespace trovix
