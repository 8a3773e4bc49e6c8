// TVXPaymentStatus: the state of a transaction's payment. TVXPaymentStatuses holds its name
// table and the two look-ups. Class operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXPaymentStatus : std::uint64_t {
    UNKNOWN = 0,
    INCOMPLETE = 1,
    PENDING = 2,
    COMPLETED = 3,
    AUTHORIZED = 4,
    REFUNDED = 5,
    VOIDED = 6,
};

class TVXPaymentStatuses : public TVXNameTableLookups<TVXPaymentStatuses, TVXPaymentStatus> {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& paymentStatuses();

private:
    friend TVXNameTableLookups<TVXPaymentStatuses, TVXPaymentStatus>;
    static const TVXNameTable<TVXPaymentStatus>& names();
};

}  // namespace trovix
