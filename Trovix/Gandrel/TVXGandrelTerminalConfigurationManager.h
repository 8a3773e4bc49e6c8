// Turns the gateway SDK's terminal settings into the edition's
// TVXGandrelTerminalSettings: taxes and tips into line items, the feature
// switches "allowTax", "allowTip", "allowKeyed", "allowUnreferenced" (absent
// reads as false) and the CoreCurrency number into its alphabetic code.
// Class operations only; any thread.
#pragma once

#include "Trovix/Gandrel/TVXGandrelTerminalSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace trovix {

class CoreSettings;
class CoreTax;
class CoreTip;

class TVXGandrelTerminalConfigurationManager {
public:
    static std::shared_ptr<TVXGandrelTerminalSettings> getTerminalSettings(const CoreSettings& settings);
    // One tax item per setting, in order: the percentage as a percentage
    // rate, method "% of Subtotal". An absent list gives an empty one.
    static TVXGandrelTerminalSettings::TaxRates taxlineItemArrayFromCoreTaxArray(
        const std::shared_ptr<std::vector<std::shared_ptr<CoreTax>>>& taxes);
    // One tip item per setting, in order, named by its tip type: a tip with
    // an amount is a fixed rate ("Fixed"), any other the percentage ("% of
    // Subtotal"); an amount wins over a percentage.
    static TVXGandrelTerminalSettings::TipRates tiplineItemArrayFromCoreTipArray(
        const std::shared_ptr<std::vector<std::shared_ptr<CoreTip>>>& tips);
    // "" for 0 or a number outside 1..54; "AED" for 1 to "ZAR" for 54.
    static std::string currencyFromEnum(int currency);
};

}  // namespace trovix
