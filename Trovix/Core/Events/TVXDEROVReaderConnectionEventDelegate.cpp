/*
 * Defines which power, link and device-information callbacks this listener answers by class, and
 * passes that row to the base at construction. Without a handler, a listed callback is answered
 * but has no effect.
 */
#include "Trovix/Core/Events/TVXDEROVReaderConnectionEventDelegate.h"

namespace trovix {

const TVXDEROVEventListener::Operations& TVXDEROVReaderConnectionEventDelegate::callbacks() {
    static const Operations row{
        Operation::onPowerButtonPressed,
        Operation::onDeviceReset,
        Operation::onPowerDown,
        Operation::onEnterStandbyMode,
        Operation::onReturnControlLEDResult_errorMessage_,
        Operation::onDeviceHere_,
        Operation::onAudioDevicePlugged,
        Operation::onAudioDeviceUnplugged,
        Operation::onAudioInterrupted,
        Operation::onNoAudioDeviceDetected,
        Operation::onBTScanStopped,
        Operation::onBTScanTimeout,
        Operation::onBTReturnScanResults_,
        Operation::onBTConnectTimeout,
        Operation::onBTDisconnected,
        Operation::onBTConnected_,
        Operation::onReturnDeviceInfo_,
        Operation::onUsbConnected,
        Operation::onUsbDisconnected,
    };
    return row;
}

// The row comes from a static function because it is needed before the base exists; a non-static
// member could not be called safely at this point.
TVXDEROVReaderConnectionEventDelegate::TVXDEROVReaderConnectionEventDelegate() : TVXDEROVEventListener(callbacks()) {}

}  // namespace trovix
