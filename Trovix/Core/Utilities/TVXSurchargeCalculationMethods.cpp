/*
 * Supplies the surcharge method names, two of which are display texts rather than enumerator
 * names.
 */
#include "Trovix/Core/Utilities/TVXSurchargeCalculationMethods.h"

namespace trovix {

const TVXNameTable<TVXSurchargeCalculationMethod>& TVXSurchargeCalculationMethods::names() {
    // Matching is exact: "% of Total" is found, while "PercentOfTotal" falls back to the zero
    // value.
    static const TVXNameTable<TVXSurchargeCalculationMethod> table{
        {"None", TVXSurchargeCalculationMethod::None},
        {"Fixed", TVXSurchargeCalculationMethod::Fixed},
        {"% of Subtotal", TVXSurchargeCalculationMethod::PercentOfSubtotal},
        {"% of Total", TVXSurchargeCalculationMethod::PercentOfTotal},
    };
    return table;
}

const std::map<std::string, std::uint64_t>& TVXSurchargeCalculationMethods::surchargeCalculationMethods() { return names().table(); }

}  // namespace trovix
