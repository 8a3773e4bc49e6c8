/*
 * Gives the listener base a fixed row of callbacks, which its answers() consults before it looks
 * for attached handlers.
 */
#include "Trovix/Core/Events/TVXDEROVDeviceErrorDelegate.h"

namespace trovix {

const TVXDEROVEventListener::Operations& TVXDEROVDeviceErrorDelegate::callbacks() {
    // Built once, on the first call; each listener's base then keeps its own copy.
    static const Operations row{
        Operation::onBatteryLow_,
        Operation::onError_errorMessage_,
        Operation::onSessionError_errorMessage_,
        Operation::onRequestEnableBluetoothInSettings,
    };
    return row;
}

TVXDEROVDeviceErrorDelegate::TVXDEROVDeviceErrorDelegate() : TVXDEROVEventListener(callbacks()) {}

}  // namespace trovix
