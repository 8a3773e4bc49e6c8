// TVXTransactionStatus: the status of a transaction: what the gateway gave (`currentStatus`) or what was asked
// locally and not yet confirmed (`pendingStatus`). TVXTransactionStatuses holds its name
// table and the two look-ups. Class operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXTransactionStatus : std::uint64_t {
    UNKNOWN = 0,
    OPEN = 1,
    PENDING = 2,
    PRE_AUTHORIZED = 3,
    AUTHORIZED = 4,
    DECLINED = 5,
    PARTIALLY_APPROVED = 6,
    APPROVED = 7,
    SUSPENDED = 8,
    CANCELLED = 9,
    FINALIZED = 10,
    REVERSED = 11,
    DELETED = 12,
    FAILED = 13,
};

class TVXTransactionStatuses : public TVXNameTableLookups<TVXTransactionStatuses, TVXTransactionStatus> {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& transactionStatuses();

    // YES for PRE_AUTHORIZED, AUTHORIZED, PARTIALLY_APPROVED, APPROVED, FINALIZED.
    static bool checkTransactionApprovalStatusFor(TVXTransactionStatus status);
    // YES for DECLINED, CANCELLED, REVERSED, DELETED.
    static bool checkTransactionDeclinedStatusFor(TVXTransactionStatus status);

private:
    friend TVXNameTableLookups<TVXTransactionStatuses, TVXTransactionStatus>;
    static const TVXNameTable<TVXTransactionStatus>& names();
};

}  // namespace trovix
