// Rounding, tax, tip and sale totals of CoreUtil.
#include "Nebrik/common/src/CoreUtil.h"

#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"
#include "Platform/Records/Decimal.h"

#include <charconv>
#include <cmath>

namespace trovix {

namespace {

// Compared by exact text; a tip of another type, or of none, is worked out as a percentage.
constexpr const char* kFixedAmount = "FIXED_AMOUNT";

// Fixed notation with `digits` decimals, as "%.Nf" writes it in the C locale
// whatever the process locale is.
std::string formatFixed(double value, int digits) {
    char buffer[400];  // the largest double has 309 integer digits
    // to_chars writes no terminator, so the text ends at result.ptr. A sign, 309 digits, a point
    // and three decimals fit in the buffer.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

}  // namespace

double CoreUtil::roundDouble(double value, CoreCurrency currency) const {
    if (!std::isfinite(value)) return value;
    const platform::Decimal decimal = platform::Decimal::fromDouble(value);
    // A finite double beyond the decimal type's range has no fractional digits.
    if (decimal.isNaN()) return value;
    const platform::DecimalHandler quietBankers(platform::DecimalRoundingMode::Bankers,
                                                CoreCurrencyTable::minorUnitsForCurrency(currency), false, false,
                                                false, false);
    const platform::Decimal rounded = decimal.round(quietBankers);
    return rounded.isNaN() ? value : rounded.toDouble();
}

// A missing percentage or amount counts as zero. 8.25 percent of 19.99 is 1.649175, which two
// minor units round to 1.65.
double CoreUtil::calcTax(Number percentage, Number amount, CoreCurrency currency) const {
    return roundDouble(amount.value_or(0.0) * percentage.value_or(0.0) / 100.0, currency);
}

// A fixed tip is passed through unrounded and may be empty; the percentage path gives a value even
// when both inputs are absent.
CoreUtil::Number CoreUtil::calcTip(Number tip, Number base, const Text& tipType, CoreCurrency currency) const {
    if (tipType && *tipType == kFixedAmount) return tip;
    return roundDouble(base.value_or(0.0) * tip.value_or(0.0) / 100.0, currency);
}

std::string CoreUtil::addUpAllAmounts(const CoreSale& sale, CoreCurrency currency) const {
    const Number amount = sale.amount();
    double total = amount.value_or(0.0);
    // Tax is taken on the bare amount and the tip on the sum with tax, so the order matters: 100
    // with 10 percent tax and a 20 percent tip gives 110, then 132.
    if (const auto tax = sale.tax()) total += calcTax(tax->percentage(), amount, currency);
    if (const auto tip = sale.tip()) {
        const Text tipType = tip->tipType();
        if (const Number percentage = tip->percentage())
            total += calcTip(percentage, total, tipType, currency).value_or(0.0);
        if (const Number fixed = tip->amount()) total += calcTip(fixed, total, tipType, currency).value_or(0.0);
    }
    total = roundDouble(total, currency);
    // The decimals follow the rounding above: 12 is written as "12", "12.000" or, for other unit
    // counts, "12.00".
    switch (CoreCurrencyTable::minorUnitsForCurrency(currency)) {
    case 0: return formatFixed(total, 0);
    case 3: return formatFixed(total, 3);
    default: return formatFixed(total, 2);
    }
}

}  // namespace trovix
