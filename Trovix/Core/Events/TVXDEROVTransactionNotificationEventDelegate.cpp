/*
 * Hands the base listener the fixed set of operations that this class answers without an attached
 * handler; the constructor does nothing else.
 */
#include "Trovix/Core/Events/TVXDEROVTransactionNotificationEventDelegate.h"

namespace trovix {

const TVXDEROVEventListener::Operations& TVXDEROVTransactionNotificationEventDelegate::callbacks() {
    // Built on the first call and returned by reference afterwards. Being static, it can be used
    // while the base class is still being constructed.
    static const Operations row{
        Operation::onRequestTerminalTime,   Operation::onWaitingForCard_,
        Operation::onRequestOnlineProcess_, Operation::onReturnBatchData_,
        Operation::onRequestDisplayText_,   Operation::onRequestClearDisplay,
        Operation::onRequestPinEntry_,      Operation::onReturnPinEntryResult_data_,
    };
    return row;
}

TVXDEROVTransactionNotificationEventDelegate::TVXDEROVTransactionNotificationEventDelegate()
    : TVXDEROVEventListener(callbacks()) {}

}  // namespace trovix
