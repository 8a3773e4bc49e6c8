/*
 * Replaces the whole currency list on each read, keeping the order; clearing first means a missing
 * array leaves no old entries.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLCurrencies.h"

namespace trovix {

void GDRLCurrencies::deserialize(const platform::Value& json) {
    currency_.clear();
    const platform::Value* list = findKey(json, "currency");
    if (list && list->ifArray()) currency_ = *list->ifArray();
    GDJSONModel::deserialize(json);
}

}  // namespace trovix
