/*
 * Fans reader callbacks out to a changing list of listeners. The constructor tells the base class
 * which operations the bus answers; each callback then arrives as an operation with an argument
 * array and is delivered through the shared subscriber list. The forwarded set and the callback
 * overrides must be kept in step.
 */
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"

namespace trovix {

using Op = ZAZezovaControllerDelegate::Operation;

// The set is built once, by exclusion, so a callback newly declared in the interface counts as
// forwarded until it is listed here. Watch the trailing underscores: `onRequestPinEntry` is left
// out while `onRequestPinEntry_` is forwarded.
const ZAZezovaControllerDelegate::Operations& DEROVDeviceEventDispatch::forwardedCallbacks() {
    // Every declared callback but these five, and none of the further
    // operations.
    static const Operations forwarded = Operations::allBut({
        Op::onReturnReadTerminalSettingResult_,
        Op::onReturnRemoveCAPKResult_,
        Op::onDeviceDisplayingPrompt,
        Op::onRequestKeypadResponse,
        Op::onReturnDisplayPromptResult_,
        Op::onReturnFirmwareDebugMessage_,
        Op::onReturnKsn_,
        Op::onReturnAmount_currencyCode_,
        Op::onRequestVerifyID_,
        Op::onReturnEmvCardBalance_,
        Op::onReturnEmvTransactionLog_,
        Op::onReturnEmvLoadLog_,
        Op::onReturnMagStripeCardNumber_cardNumber_,
        Op::onReturnRuvazExchangeApduResult_,
        Op::onReturnRuvazBatchExchangeApduResult_,
        Op::onReturnInjectSessionKeyResult_,
        Op::onReturnInjectSessionKeyResult_message_,
        Op::onReturnInjectMasterKeyResult_data_,
        Op::onReturnDisableInjectMasterKeyResult_data_,
        Op::onReturnKeyExchangeResult_data_,
        Op::onReturnIntegrityCheckResult_,
        Op::onRequestPinEntry,
        Op::onReturnPinEntryResult_epb_ksn_,
        Op::onBTReturnScanResults_rssi_,
        Op::onReturnEnableBluetoothByAudioResult_,
        Op::onRequestPanConfirm,
        Op::onReturnPanConfirmResult_,
        Op::onReturnEchoResult_,
    });
    return forwarded;
}

// The base class is built before `subscribers_`, so the set must come from a static function that
// touches no member.
DEROVDeviceEventDispatch::DEROVDeviceEventDispatch() : ZAZezovaControllerDelegate(forwardedCallbacks()) {}

void DEROVDeviceEventDispatch::addSubscriber(const Listener& listener) { subscribers_.add(listener); }
void DEROVDeviceEventDispatch::addSubscribers(const Listeners& listeners) { subscribers_.add(listeners); }
void DEROVDeviceEventDispatch::removeSubscriber(const Listener& listener) { subscribers_.remove(listener); }
void DEROVDeviceEventDispatch::removeSubscribers(const Listeners& listeners) { subscribers_.remove(listeners); }
void DEROVDeviceEventDispatch::setSubscribers(const Listeners& listeners) { subscribers_.set(listeners); }

// The operation is not checked against the forwarded set, nor the arguments against the operation;
// the caller must pass a matching pair.
void DEROVDeviceEventDispatch::fireDeviceEvent(Operation callback, const platform::Array& arguments) {
    subscribers_.deliver(callback, arguments);
}

}  // namespace trovix
