#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"

#include <algorithm>

namespace trovix {

using Op = ZAZezovaControllerDelegate::Operation;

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

DEROVDeviceEventDispatch::DEROVDeviceEventDispatch() : ZAZezovaControllerDelegate(forwardedCallbacks()) {}

void DEROVDeviceEventDispatch::addSubscriber(const Listener& listener) {
    if (!listener) return;
    if (std::find(subscribers_.begin(), subscribers_.end(), listener) != subscribers_.end()) return;
    subscribers_.push_back(listener);
}

void DEROVDeviceEventDispatch::addSubscribers(const Listeners& listeners) {
    for (const auto& l : listeners) addSubscriber(l);
}

void DEROVDeviceEventDispatch::removeSubscriber(const Listener& listener) {
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), listener), subscribers_.end());
}

void DEROVDeviceEventDispatch::removeSubscribers(const Listeners& listeners) {
    Listeners present;
    for (const auto& l : listeners)
        if (std::find(subscribers_.begin(), subscribers_.end(), l) != subscribers_.end()) present.push_back(l);
    subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                      [&](const Listener& s) {
                                          return std::find(present.begin(), present.end(), s) != present.end();
                                      }),
                       subscribers_.end());
}

void DEROVDeviceEventDispatch::setSubscribers(const Listeners& listeners) {
    subscribers_.clear();
    addSubscribers(listeners);
}

void DEROVDeviceEventDispatch::fireDeviceEvent(Operation callback, const platform::Array& arguments) {
    // The snapshot holds every listener alive for the whole delivery, also
    // one that a handler unsubscribes.
    const Listeners snapshot = subscribers_;
    for (const auto& listener : snapshot)
        if (listener->answers(callback)) listener->perform(callback, arguments);
}

}  // namespace trovix
