// The gateway SDK's currencies: a CoreCurrency number (1 to 54, in
// alphabetical order of the ISO 4217 letter codes) with its letter code,
// numeric code and minor units. The one table every currency look-up of the
// gateway SDK uses: exports and imports of lists and settings, rounding,
// tax and tip. The rows keep the values the gateway works with also where
// today's ISO 4217 list differs (LVL and VEF are rows; HUF and TWD have two
// minor units).
//
// A constant of the program; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovix {

// 0 and every number outside 1 to 54 (negative ones included) are unknown.
using CoreCurrency = int;

class CoreCurrencyTable {
public:
    struct Row {
        CoreCurrency number;
        const char* letterCode;   // 3 upper-case letters
        const char* numericCode;  // 3 digits, leading zeros kept
        int minorUnits;           // digits after the decimal point: 0, 2 or 3
    };

    // The row of a number; nullptr for an unknown number.
    static const Row* rowForCurrency(CoreCurrency currency);
    // Exact, case-sensitive match on the letter code; 0 for an unknown or
    // absent code.
    static CoreCurrency currencyForCode(const std::optional<std::string>& letterCode);
    // Nothing for an unknown number.
    static std::optional<std::string> letterCodeForCurrency(CoreCurrency currency);
    // 0 for an unknown number.
    static int minorUnitsForCurrency(CoreCurrency currency);
};

}  // namespace trovix
