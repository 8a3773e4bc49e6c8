/*
 * Supplies the payment status names behind the inherited look-ups, where an unrecognised name
 * comes back as UNKNOWN, the zero value.
 */
#include "Trovix/Core/Utilities/TVXPaymentStatuses.h"

namespace trovix {

const TVXNameTable<TVXPaymentStatus>& TVXPaymentStatuses::names() {
    static const TVXNameTable<TVXPaymentStatus> table{
        {"UNKNOWN", TVXPaymentStatus::UNKNOWN},
        {"INCOMPLETE", TVXPaymentStatus::INCOMPLETE},
        {"PENDING", TVXPaymentStatus::PENDING},
        {"COMPLETED", TVXPaymentStatus::COMPLETED},
        {"AUTHORIZED", TVXPaymentStatus::AUTHORIZED},
        {"REFUNDED", TVXPaymentStatus::REFUNDED},
        {"VOIDED", TVXPaymentStatus::VOIDED},
    };
    return table;
}

// The reference stays valid because the table is a function-local static that outlives its
// callers' use.
const std::map<std::string, std::uint64_t>& TVXPaymentStatuses::paymentStatuses() { return names().table(); }

}  // namespace trovix
