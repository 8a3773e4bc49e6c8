// Copies a transaction onto its store row and back: the searchable columns
// come from the transaction's properties of the same names, the `transaction`
// column from its encrypted archive. Static members only; any thread, one
// transaction at a time.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>
#include <string>

namespace trovix {

class TVXCoreTransaction;
class TVXTransaction;

class TVXObjectMapperService {
public:
    // Fills the row from the transaction: every codable property that has a
    // value and whose name is an attribute of the row (the reader record as
    // its display name, the amounts as their decimal values; `cvv2` is never
    // filled), then the row's `transaction` as the transaction's encrypted
    // archive. False, with `error` set, when the archive cannot be made (no
    // store password, a value that cannot be coded).
    static bool mapTransaction(TVXCoreTransaction& row, const TVXTransaction& transaction,
                               std::string* error = nullptr);

    // The row's `transaction`: the transaction restored from it; nullptr for
    // no row or an archive that cannot be restored.
    static std::shared_ptr<TVXTransaction> createTransactionDtoWithTransaction(
        const std::shared_ptr<TVXCoreTransaction>& row);

    // The transaction's keyed representation: every codable property with a
    // value, by name, as the property gives it (the properties the keyed
    // coding leaves out are left out here too).
    static platform::Dictionary keyedRepresentation(const TVXTransaction& transaction);
};

}  // namespace trovix
