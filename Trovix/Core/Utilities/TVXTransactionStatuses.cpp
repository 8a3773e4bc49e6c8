/*
 * Backs the status names with one table and sorts statuses into an approved and a declined group.
 * names() builds the table once, and transactionStatuses() reads the name-to-number map out of
 * that same object, so both views agree. The two checks work on the enum value alone and need no
 * table.
 */
#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"

namespace trovix {

const TVXNameTable<TVXTransactionStatus>& TVXTransactionStatuses::names() {
    // A function-local static is built once even when several threads call first, and the returned
    // reference stays valid for later callers.
    static const TVXNameTable<TVXTransactionStatus> table{
        {"UNKNOWN", TVXTransactionStatus::UNKNOWN},
        {"OPEN", TVXTransactionStatus::OPEN},
        {"PENDING", TVXTransactionStatus::PENDING},
        {"PRE_AUTHORIZED", TVXTransactionStatus::PRE_AUTHORIZED},
        {"AUTHORIZED", TVXTransactionStatus::AUTHORIZED},
        {"DECLINED", TVXTransactionStatus::DECLINED},
        {"PARTIALLY_APPROVED", TVXTransactionStatus::PARTIALLY_APPROVED},
        {"APPROVED", TVXTransactionStatus::APPROVED},
        {"SUSPENDED", TVXTransactionStatus::SUSPENDED},
        {"CANCELLED", TVXTransactionStatus::CANCELLED},
        {"FINALIZED", TVXTransactionStatus::FINALIZED},
        {"REVERSED", TVXTransactionStatus::REVERSED},
        {"DELETED", TVXTransactionStatus::DELETED},
        {"FAILED", TVXTransactionStatus::FAILED},
    };
    return table;
}

const std::map<std::string, std::uint64_t>& TVXTransactionStatuses::transactionStatuses() { return names().table(); }

bool TVXTransactionStatuses::checkTransactionApprovalStatusFor(TVXTransactionStatus status) {
    switch (status) {
        case TVXTransactionStatus::PRE_AUTHORIZED:
        case TVXTransactionStatus::AUTHORIZED:
        case TVXTransactionStatus::PARTIALLY_APPROVED:
        case TVXTransactionStatus::APPROVED:
        case TVXTransactionStatus::FINALIZED:
            return true;
        // UNKNOWN, OPEN, PENDING, SUSPENDED and FAILED answer false here and in the declined check
        // too, so a false here does not mean declined.
        default:
            return false;
    }
}

bool TVXTransactionStatuses::checkTransactionDeclinedStatusFor(TVXTransactionStatus status) {
    switch (status) {
        case TVXTransactionStatus::DECLINED:
        case TVXTransactionStatus::CANCELLED:
        case TVXTransactionStatus::REVERSED:
        case TVXTransactionStatus::DELETED:
            return true;
        default:
            return false;
    }
}

}  // namespace trovix
