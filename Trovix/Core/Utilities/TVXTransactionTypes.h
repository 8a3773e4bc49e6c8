// TVXTransactionType: the kind of payment operation a transaction is. TVXTransactionTypes holds its name
// table and the two look-ups. Class operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXTransactionType : std::uint64_t {
    REVERSEAUTH = 0,
    AUTHONLY = 1,
    CAPTURE = 2,
    VOID = 3,
    SALE = 4,
    REFUND = 5,
    ADMIN = 6,
};

class TVXTransactionTypes : public TVXNameTableLookups<TVXTransactionTypes, TVXTransactionType> {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& transactionTypes();

private:
    friend TVXNameTableLookups<TVXTransactionTypes, TVXTransactionType>;
    static const TVXNameTable<TVXTransactionType>& names();
};

}  // namespace trovix
