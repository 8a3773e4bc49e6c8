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

class TVXPaymentStatuses {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& paymentStatuses();
    // The number of a name; 0 for an unknown name or none.
    static TVXPaymentStatus enumValue(const std::optional<std::string>& name);
    // The name of a number; nothing when no name has it.
    static std::optional<std::string> valueOf(TVXPaymentStatus value);

private:
    static const TVXNameTable<TVXPaymentStatus>& names();
};

}  // namespace trovix
