// TVXPaymentMethod: how a transaction is paid. TVXPaymentMethods holds its name
// table and the two look-ups. Class operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXPaymentMethod : std::uint64_t {
    UNSPECIFIED = 0,
    DEBIT = 1,
    CREDIT = 2,
    CASH = 3,
    CHECK = 4,
    CRYPTO = 5,
    STORED_VALUE = 6,
};

class TVXPaymentMethods : public TVXNameTableLookups<TVXPaymentMethods, TVXPaymentMethod> {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& paymentMethods();

private:
    friend TVXNameTableLookups<TVXPaymentMethods, TVXPaymentMethod>;
    static const TVXNameTable<TVXPaymentMethod>& names();
};

}  // namespace trovix
