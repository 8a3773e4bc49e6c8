/*
 * Supplies the payment method names that the inherited look-ups search in both directions.
 */
#include "Trovix/Core/Utilities/TVXPaymentMethods.h"

namespace trovix {

const TVXNameTable<TVXPaymentMethod>& TVXPaymentMethods::names() {
    // Initialised once, even when threads race on the first call.
    static const TVXNameTable<TVXPaymentMethod> table{
        {"UNSPECIFIED", TVXPaymentMethod::UNSPECIFIED},
        {"DEBIT", TVXPaymentMethod::DEBIT},
        {"CREDIT", TVXPaymentMethod::CREDIT},
        {"CASH", TVXPaymentMethod::CASH},
        {"CHECK", TVXPaymentMethod::CHECK},
        {"CRYPTO", TVXPaymentMethod::CRYPTO},
        {"STORED_VALUE", TVXPaymentMethod::STORED_VALUE},
    };
    return table;
}

// Iteration follows the names alphabetically, so CASH precedes UNSPECIFIED.
const std::map<std::string, std::uint64_t>& TVXPaymentMethods::paymentMethods() { return names().table(); }

}  // namespace trovix
