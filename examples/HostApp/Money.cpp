/*
 * Builds a till's money text by rounding the decimal to the digit count its currency code selects,
 * then padding the printed fraction with zeros to that same count.
 */
#include "Money.h"

#include "Platform/Records/Decimal.h"
#include "Platform/Records/DecimalHandler.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace hostapp {

int minorUnitsOf(const std::string& currency) {
    // The currencies of the app's markets that do not use cents.
    constexpr std::array<std::string_view, 6> none{"CLP", "ISK", "JPY", "KRW", "UGX", "VND"};
    constexpr std::array<std::string_view, 6> three{"BHD", "IQD", "JOD", "KWD", "OMR", "TND"};
    if (std::find(none.begin(), none.end(), currency) != none.end()) return 0;
    if (std::find(three.begin(), three.end(), currency) != three.end()) return 3;
    return 2;
}

std::string money(const std::shared_ptr<const trovix::TVXAmount>& amount, const std::optional<std::string>& currency) {
    if (!amount || amount->decimalValue().isNaN()) return "-";
    const int places = currency ? minorUnitsOf(*currency) : 2;
    // Bankers rounding sends a tie to the even digit: at two places 0.125 becomes 0.12 and 0.135
    // becomes 0.14.
    const platform::DecimalHandler toMinorUnits(platform::DecimalRoundingMode::Bankers, places, false, false, false,
                                                false);
    // The decimal's text has no trailing zeros: pad the fraction to `places`.
    std::string text = amount->decimalValue().round(toMinorUnits).toString();
    if (text == "NaN") return "-";
    const auto point = text.find('.');
    const std::size_t fraction = point == std::string::npos ? 0 : text.size() - point - 1;
    if (places > 0) {
        if (point == std::string::npos) text += '.';
        // Rounding has to come first: it keeps `fraction` at or below `places`, and this unsigned
        // subtraction would wrap otherwise. 9.5 in USD has a fraction of 1 and gains one zero; 10
        // gains the point, then two zeros.
        text.append(static_cast<std::size_t>(places) - fraction, '0');
    }
    return currency ? text + " " + *currency : text;
}

}  // namespace hostapp
