// The gateway SDK's utility object: one shared instance that rounds
// amounts to a currency's minor units and computes the tax, tip and total
// of a sale request before amounts go on the wire (the REST connector calls
// calcTax and calcTip while it builds a sale message; addUpAllAmounts is
// offered to callers as a whole-sale total).
//
// Amounts are binary doubles in major units; percentages are in percent
// (8.5 means 8.5 %). Rounding goes through the decimal type, so ties are
// judged on the decimal digits of a value (2.675 is a tie) and no locale is
// consulted anywhere.
//
// The shared instance lives for the process (function-local static). The
// operations below keep no state: any thread, at the same time.
#pragma once

#include "Nebrik/common/src/CoreCurrencyTable.h"

#include <optional>
#include <string>

namespace trovix {

class CoreSale;

class CoreUtil {
public:
    using Number = std::optional<double>;
    using Text = std::optional<std::string>;

    // The shared instance, made on first use.
    static CoreUtil& singleton();

    CoreUtil() = default;
    CoreUtil(const CoreUtil&) = delete;
    CoreUtil& operator=(const CoreUtil&) = delete;

    // roundDouble:withCurrency: the value with exactly as many digits after
    // the decimal point as the currency has minor units (0 for an unknown
    // currency), rounded half to even on the value's shortest decimal text.
    // A value too small for the decimal type gives 0, one too large is
    // already whole and comes back as it is, as does a value that is not
    // finite. Never raises.
    double roundDouble(double value, CoreCurrency currency) const;

    // calcTax:withAmount:withCurrency: amount x percentage / 100, rounded; an
    // absent percentage or amount counts as 0.
    double calcTax(Number percentage, Number amount, CoreCurrency currency) const;

    // calcTip:withTip:withTipType:andCurrency: with the type "FIXED_AMOUNT"
    // the tip value itself, unchanged and not rounded (absent stays absent);
    // with any other type (absent included) base x tip / 100, rounded, an
    // absent value or base counting as 0.
    Number calcTip(Number tip, Number base, const Text& tipType, CoreCurrency currency) const;

    // addUpAllAmounts:withCurrency: the sale's amount, plus the tax on that
    // amount, plus the tip's percentage on the running total, plus the tip's
    // amount on the total after that (each through calcTip with the tip's
    // type), rounded and written with the currency's minor units ("%.0f" for
    // 0 and for unknown currencies, "%.3f" for 3, "%.2f" otherwise).
    std::string addUpAllAmounts(const CoreSale& sale, CoreCurrency currency) const;
};

}  // namespace trovix
