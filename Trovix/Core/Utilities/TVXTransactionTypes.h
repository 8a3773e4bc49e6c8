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

class TVXTransactionTypes {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& transactionTypes();
    // The number of a name; 0 for an unknown name or none.
    static TVXTransactionType enumValue(const std::optional<std::string>& name);
    // The name of a number; nothing when no name has it.
    static std::optional<std::string> valueOf(TVXTransactionType value);

private:
    static const TVXNameTable<TVXTransactionType>& names();
};

}  // namespace trovix
