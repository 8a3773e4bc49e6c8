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

const std::map<std::string, std::uint64_t>& TVXPaymentStatuses::paymentStatuses() { return names().table(); }

TVXPaymentStatus TVXPaymentStatuses::enumValue(const std::optional<std::string>& name) { return names().enumValue(name); }

std::optional<std::string> TVXPaymentStatuses::valueOf(TVXPaymentStatus value) { return names().valueOf(value); }

}  // namespace trovix
