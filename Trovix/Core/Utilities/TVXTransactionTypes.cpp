/*
 * Supplies the fixed name table of the transaction types and a name-to-number view of it. The
 * table is a function-local static built once on the first call, and transactionTypes() hands out
 * a reference into it.
 */
#include "Trovix/Core/Utilities/TVXTransactionTypes.h"

namespace trovix {

const TVXNameTable<TVXTransactionType>& TVXTransactionTypes::names() {
    static const TVXNameTable<TVXTransactionType> table{
        {"REVERSEAUTH", TVXTransactionType::REVERSEAUTH},
        {"AUTHONLY", TVXTransactionType::AUTHONLY},
        {"CAPTURE", TVXTransactionType::CAPTURE},
        {"VOID", TVXTransactionType::VOID},
        {"SALE", TVXTransactionType::SALE},
        {"REFUND", TVXTransactionType::REFUND},
        {"ADMIN", TVXTransactionType::ADMIN},
    };
    return table;
}

const std::map<std::string, std::uint64_t>& TVXTransactionTypes::transactionTypes() { return names().table(); }

}  // namespace trovix
