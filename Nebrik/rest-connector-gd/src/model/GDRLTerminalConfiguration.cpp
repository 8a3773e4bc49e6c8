/*
 * Turns the settings reply into seven nested objects and nine booleans, and looks the booleans up
 * by key. One static table holds the key and default of each switch, and a switch's index in it is
 * also its slot in features_. Reading, getFeatures() and feature() walk that same table, so its
 * order and the order of features_ must stay equal.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalConfiguration.h"

#include <cstring>

namespace trovix {

namespace {

// Makes a T in every case and lets it read the key's value, or a default Value when the key is
// missing or json is not a dictionary. The caller therefore gets no null pointer.
template <class T>
std::shared_ptr<T> readNested(const platform::Value& json, const char* key) {
    auto object = std::make_shared<T>();
    const platform::Value* value = json.ifDictionary() ? json.ifDictionary()->get(key) : nullptr;
    object->deserialize(value ? *value : platform::Value());
    return object;
}

// A JSON boolean, or a number (non-zero is true); nothing for other kinds.
std::optional<bool> truthOf(const platform::Value& v) {
    if (const bool* b = v.ifBool()) return *b;
    if (auto d = v.toDouble()) return *d != 0.0;
    return std::nullopt;
}

}  // namespace

// features_ repeats these defaults in its initializer for an object that was never read, so a
// changed default or a new row has to be made in both places.
const std::array<GDRLTerminalConfiguration::Switch, 9>& GDRLTerminalConfiguration::switches() {
    static const std::array<Switch, 9> table{{{"allowKeyed", false},
                                              {"allowMsrFallback", true},
                                              {"allowTax", false},
                                              {"allowTip", false},
                                              {"allowUnreferenced", false},
                                              {"avsEnabled", false},
                                              {"avsCompulsory", false},
                                              {"allowCardholderSignatureBypass", false},
                                              {"enableCardHolderReceipt", false}}};
    return table;
}

void GDRLTerminalConfiguration::deserialize(const platform::Value& json) {
    applications_ = readNested<GDRLApplications>(json, "applications");
    caCertificates_ = readNested<GDRLCaCertificates>(json, "caCertificates");
    emvTags_ = readNested<GDRLEmvTags>(json, "emvTags");
    terminalTaxes_ = readNested<GDRLTerminalTaxes>(json, "terminalTaxes");
    currencies_ = readNested<GDRLCurrencies>(json, "currencies");
    terminalTips_ = readNested<GDRLTerminalTips>(json, "terminalTips");
    merchantDetails_ = readNested<GDRLMerchantDetails>(json, "merchantDetails");
    for (std::size_t i = 0; i < switches().size(); ++i) {
        auto value = readKey(json, switches()[i].key);
        // The default applies in two cases: the key is missing, or truthOf() cannot judge the
        // value. For allowMsrFallback a missing key gives true, while the number 0 gives false.
        features_[i] = value ? truthOf(*value).value_or(switches()[i].byDefault) : switches()[i].byDefault;
    }
    GDJSONModel::deserialize(json);
}

platform::Dictionary GDRLTerminalConfiguration::getFeatures() const {
    platform::Dictionary features;
    for (std::size_t i = 0; i < switches().size(); ++i) features.set(switches()[i].key, platform::Value(features_[i]));
    return features;
}

bool GDRLTerminalConfiguration::feature(const char* key) const {
    for (std::size_t i = 0; i < switches().size(); ++i) {
        // Compares the text and not the pointers, so an equal string from elsewhere finds the
        // switch. The key must not be null. An unknown key gives false, the same answer as a
        // switch that is off.
        if (std::strcmp(switches()[i].key, key) == 0) return features_[i];
    }
    return false;
}

}  // namespace trovix
