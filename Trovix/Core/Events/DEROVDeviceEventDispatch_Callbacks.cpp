// The bus's answers to the facade: each callback becomes one delivery with
// its arguments in their delivered form.
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"

namespace trovix {

namespace {

using Op = ZAZezovaControllerDelegate::Operation;
using platform::Value;

// Turns any of the facade's enumerations into a plain unsigned number: an enumerator with the
// value 3 arrives as 3. The type is lost on the way, so a listener must know from the callback
// which enumeration the number belongs to.
template <class E>
Value en(E e) {
    return Value(static_cast<unsigned>(e));
}
// Tests presence, not content: a missing string becomes null, while a present but empty string
// stays a string.
Value opt(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }
// An empty dictionary is likewise delivered as a dictionary; only a missing one becomes null.
Value opt(const std::optional<platform::Dictionary>& v) { return v ? Value(*v) : Value(); }
// A null reference becomes a null value rather than a value wrapping a null object, so listeners
// have one form of "missing" to test for.
Value opt(const platform::ObjectRef& v) { return v ? Value(v) : Value(); }

}  // namespace

// In the operation names used here, each underscore stands for one argument: `onBatteryLow_` takes
// one and `onError_errorMessage_` two. The array must hold that many values in the same order,
// because listeners find them by position.
void DEROVDeviceEventDispatch::onBatteryLow(ZAZezovaBatteryStatus a) { fireDeviceEvent(Op::onBatteryLow_, {en(a)}); }
// The message is not optional here, so the second argument is a string even when there is nothing
// to say.
void DEROVDeviceEventDispatch::onError(ZAZezovaErrorType a, const std::string& b) {
    fireDeviceEvent(Op::onError_errorMessage_, {en(a), Value(b)});
}
// Callbacks without arguments deliver an empty array, so their listeners have no position to read.
void DEROVDeviceEventDispatch::onPowerButtonPressed() { fireDeviceEvent(Op::onPowerButtonPressed, {}); }
void DEROVDeviceEventDispatch::onDeviceReset() { fireDeviceEvent(Op::onDeviceReset, {}); }
void DEROVDeviceEventDispatch::onPowerDown() { fireDeviceEvent(Op::onPowerDown, {}); }
void DEROVDeviceEventDispatch::onEnterStandbyMode() { fireDeviceEvent(Op::onEnterStandbyMode, {}); }
// The array has two places whether or not there is a message: success without one arrives as
// [true, null], failure with one as [false, message].
void DEROVDeviceEventDispatch::onReturnControlLEDResult(bool a, const std::optional<std::string>& b) {
    fireDeviceEvent(Op::onReturnControlLEDResult_errorMessage_, {Value(a), opt(b)});
}
// Flags are wrapped directly and stay bool values; passing one through `en` would turn it into a
// number.
void DEROVDeviceEventDispatch::onDeviceHere(bool a) { fireDeviceEvent(Op::onDeviceHere_, {Value(a)}); }
void DEROVDeviceEventDispatch::onAudioDevicePlugged() { fireDeviceEvent(Op::onAudioDevicePlugged, {}); }
void DEROVDeviceEventDispatch::onAudioDeviceUnplugged() { fireDeviceEvent(Op::onAudioDeviceUnplugged, {}); }
void DEROVDeviceEventDispatch::onAudioInterrupted() { fireDeviceEvent(Op::onAudioInterrupted, {}); }
void DEROVDeviceEventDispatch::onNoAudioDeviceDetected() { fireDeviceEvent(Op::onNoAudioDeviceDetected, {}); }
void DEROVDeviceEventDispatch::onBTScanStopped() { fireDeviceEvent(Op::onBTScanStopped, {}); }
void DEROVDeviceEventDispatch::onBTScanTimeout() { fireDeviceEvent(Op::onBTScanTimeout, {}); }
// The whole list is one argument: three devices found arrive as one array of three, not as three
// arguments. The form of this callback with an rssi is not forwarded.
void DEROVDeviceEventDispatch::onBTReturnScanResults(const platform::Array& a) {
    fireDeviceEvent(Op::onBTReturnScanResults_, {Value(a)});
}
void DEROVDeviceEventDispatch::onBTConnectTimeout() { fireDeviceEvent(Op::onBTConnectTimeout, {}); }
// A connection reported without a device still delivers one argument, which is null.
void DEROVDeviceEventDispatch::onBTConnected(const platform::ObjectRef& a) {
    fireDeviceEvent(Op::onBTConnected_, {opt(a)});
}
void DEROVDeviceEventDispatch::onBTDisconnected() { fireDeviceEvent(Op::onBTDisconnected, {}); }
void DEROVDeviceEventDispatch::onRequestEnableBluetoothInSettings() {
    fireDeviceEvent(Op::onRequestEnableBluetoothInSettings, {});
}
void DEROVDeviceEventDispatch::onUsbConnected() { fireDeviceEvent(Op::onUsbConnected, {}); }
void DEROVDeviceEventDispatch::onUsbDisconnected() { fireDeviceEvent(Op::onUsbDisconnected, {}); }
void DEROVDeviceEventDispatch::onSessionInitialized() { fireDeviceEvent(Op::onSessionInitialized, {}); }
void DEROVDeviceEventDispatch::onSessionReset() { fireDeviceEvent(Op::onSessionReset, {}); }
// Same layout as `onError`, but the number comes from another enumeration, so equal numbers in the
// two callbacks need not mean the same error.
void DEROVDeviceEventDispatch::onSessionError(ZAZezovaSessionError a, const std::string& b) {
    fireDeviceEvent(Op::onSessionError_errorMessage_, {en(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnDeviceInfo(const platform::Dictionary& a) {
    fireDeviceEvent(Op::onReturnDeviceInfo_, {Value(a)});
}
// A request gets no reply from the bus itself; one of the listeners has to act on it. The same
// holds for the other request callbacks below.
void DEROVDeviceEventDispatch::onRequestTerminalTime() { fireDeviceEvent(Op::onRequestTerminalTime, {}); }
void DEROVDeviceEventDispatch::onRequestSetAmount() { fireDeviceEvent(Op::onRequestSetAmount, {}); }
// As with the scan results, two applications arrive as a single argument holding a list of two.
void DEROVDeviceEventDispatch::onRequestSelectApplication(const platform::Array& a) {
    fireDeviceEvent(Op::onRequestSelectApplication_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnAmountConfirmResult(bool a) {
    fireDeviceEvent(Op::onReturnAmountConfirmResult_, {Value(a)});
}
void DEROVDeviceEventDispatch::onWaitingForCard(ZAZezovaCheckCardMode a) {
    fireDeviceEvent(Op::onWaitingForCard_, {en(a)});
}
void DEROVDeviceEventDispatch::onRequestFinalConfirm() { fireDeviceEvent(Op::onRequestFinalConfirm, {}); }
// The text passes through unread: the bus neither parses nor checks it, here or in the batch and
// reversal callbacks, so decoding is left to the listener.
void DEROVDeviceEventDispatch::onRequestOnlineProcess(const std::string& a) {
    fireDeviceEvent(Op::onRequestOnlineProcess_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnBatchData(const std::string& a) {
    fireDeviceEvent(Op::onReturnBatchData_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnReversalData(const std::string& a) {
    fireDeviceEvent(Op::onReturnReversalData_, {Value(a)});
}
// Listeners receive the enumerator's number, so renumbering the enumeration would change what any
// listener comparing raw numbers sees.
void DEROVDeviceEventDispatch::onReturnTransactionResult(ZAZezovaTransactionResult a) {
    fireDeviceEvent(Op::onReturnTransactionResult_, {en(a)});
}
void DEROVDeviceEventDispatch::onRequestDisplayText(ZAZezovaDisplayText a) {
    fireDeviceEvent(Op::onRequestDisplayText_, {en(a)});
}
void DEROVDeviceEventDispatch::onRequestClearDisplay() { fireDeviceEvent(Op::onRequestClearDisplay, {}); }
void DEROVDeviceEventDispatch::onReturnEnableInputAmountResult(bool a) {
    fireDeviceEvent(Op::onReturnEnableInputAmountResult_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnDisableInputAmountResult(bool a) {
    fireDeviceEvent(Op::onReturnDisableInputAmountResult_, {Value(a)});
}
// Unlike most dictionaries here this one may be missing, and the listener then gets [null]. The
// form with a separate currency code is not forwarded.
void DEROVDeviceEventDispatch::onReturnAmount(const std::optional<platform::Dictionary>& a) {
    fireDeviceEvent(Op::onReturnAmount_, {opt(a)});
}
// The trailing underscore matters: `onRequestPinEntry` without it is a separate operation, which
// the bus leaves out of its forwarded set.
void DEROVDeviceEventDispatch::onRequestPinEntry(ZAZezovaPinEntrySource a) {
    fireDeviceEvent(Op::onRequestPinEntry_, {en(a)});
}
// Only this dictionary form of the PIN result is forwarded; the form with separate epb and ksn
// arguments is not.
void DEROVDeviceEventDispatch::onReturnPinEntryResult(ZAZezovaPinEntryResult a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnPinEntryResult_data_, {en(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnCancelCheckCardResult(bool a) {
    fireDeviceEvent(Op::onReturnCancelCheckCardResult_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnCheckCardResult(ZAZezovaCheckCardResult a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnCheckCardResult_cardData_, {en(a), Value(b)});
}
// Both arguments are delivered whatever the flag says, so a listener should read the flag first
// and only then use the text.
void DEROVDeviceEventDispatch::onReturnEmvCardDataResult(bool a, const std::string& b) {
    fireDeviceEvent(Op::onReturnEmvCardDataResult_tlv_, {Value(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnEmvCardNumber(bool a, const std::string& b) {
    fireDeviceEvent(Op::onReturnEmvCardNumber_cardNumber_, {Value(a), Value(b)});
}
// This callback and the next have the same argument types, so only the operation tells them apart;
// a wrong one would still compile and reach the wrong handlers.
void DEROVDeviceEventDispatch::onReturnEncryptPinResult(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnEncryptPinResult_data_, {Value(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnEncryptDataResult(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnEncryptDataResult_data_, {Value(a), Value(b)});
}
// The order follows the operation's labels: flag, ksn, atr, atrLength. Both middle arguments are
// strings, so swapping them would go unnoticed by the compiler. The length is a signed number,
// unlike the unsigned ones made by `en`.
void DEROVDeviceEventDispatch::onReturnPowerOnIccResult(bool a, const std::string& b, const std::string& c, int d) {
    fireDeviceEvent(Op::onReturnPowerOnIccResult_ksn_atr_atrLength_, {Value(a), Value(b), Value(c), Value(d)});
}
void DEROVDeviceEventDispatch::onReturnPowerOffIccResult(bool a) {
    fireDeviceEvent(Op::onReturnPowerOffIccResult_, {Value(a)});
}
// The data may be missing, so a failed exchange can arrive as [false, null]; the second place is
// kept either way.
void DEROVDeviceEventDispatch::onReturnApduResult(bool a, const std::optional<platform::Dictionary>& b) {
    fireDeviceEvent(Op::onReturnApduResult_data_, {Value(a), opt(b)});
}
void DEROVDeviceEventDispatch::onReturnNfcDetectCardResult(ZAZezovaNfcDetectCardResult a,
                                                           const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnNfcDetectCardResult_data_, {en(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnNfcDataExchangeResult(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnNfcDataExchangeResult_data_, {Value(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnVASResult(ZAZezovaVASResult a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnVASResult_data_, {en(a), Value(b)});
}
void DEROVDeviceEventDispatch::onRequestStartEmv() { fireDeviceEvent(Op::onRequestStartEmv, {}); }
// Only the update result is delivered; the matching read result is outside the forwarded set and
// has no override here.
void DEROVDeviceEventDispatch::onReturnUpdateTerminalSettingResult(ZAZezovaTerminalSettingStatus a) {
    fireDeviceEvent(Op::onReturnUpdateTerminalSettingResult_, {en(a)});
}
void DEROVDeviceEventDispatch::onReturnReadAIDResult(const platform::Dictionary& a) {
    fireDeviceEvent(Op::onReturnReadAIDResult_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnUpdateAIDResult(const platform::Dictionary& a) {
    fireDeviceEvent(Op::onReturnUpdateAIDResult_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnCAPKList(const platform::Array& a) {
    fireDeviceEvent(Op::onReturnCAPKList_, {Value(a)});
}
// A missing detail object is delivered as null in the first place, not as an empty array.
void DEROVDeviceEventDispatch::onReturnCAPKDetail(const platform::ObjectRef& a) {
    fireDeviceEvent(Op::onReturnCAPKDetail_, {opt(a)});
}
void DEROVDeviceEventDispatch::onReturnCAPKLocation(const std::string& a) {
    fireDeviceEvent(Op::onReturnCAPKLocation_, {Value(a)});
}
// Updates are reported to listeners, while the removal result is among the operations left out.
void DEROVDeviceEventDispatch::onReturnUpdateCAPKResult(bool a) {
    fireDeviceEvent(Op::onReturnUpdateCAPKResult_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnEmvReportList(const platform::Dictionary& a) {
    fireDeviceEvent(Op::onReturnEmvReportList_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnEmvReport(const std::string& a) {
    fireDeviceEvent(Op::onReturnEmvReport_, {Value(a)});
}
// The four network-setting results share one layout, flag then dictionary, and differ only in
// their operation, so each must name its own.
void DEROVDeviceEventDispatch::onReturnReadWiFiSettingsResult(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnReadWiFiSettingsResult_data_, {Value(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnUpdateWiFiSettingsResult(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnUpdateWiFiSettingsResult_data_, {Value(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnReadGprsSettingsResult(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnReadGprsSettingsResult_data_, {Value(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnUpdateGprsSettingsResult(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnUpdateGprsSettingsResult_data_, {Value(a), Value(b)});
}
// The first argument is a plain int and stays signed, and the second stays a bool: a first request
// for index 0 arrives as [0, false].
void DEROVDeviceEventDispatch::onRequestPrintData(int a, bool b) {
    fireDeviceEvent(Op::onRequestPrintData_isReprint_, {Value(a), Value(b)});
}
void DEROVDeviceEventDispatch::onWaitingReprintOrPrintNext() { fireDeviceEvent(Op::onWaitingReprintOrPrintNext, {}); }
void DEROVDeviceEventDispatch::onReturnPrintResult(ZAZezovaPrintResult a) {
    fireDeviceEvent(Op::onReturnPrintResult_, {en(a)});
}
void DEROVDeviceEventDispatch::onPrintDataEnd() { fireDeviceEvent(Op::onPrintDataEnd, {}); }
void DEROVDeviceEventDispatch::onPrintCancelled() { fireDeviceEvent(Op::onPrintCancelled, {}); }
void DEROVDeviceEventDispatch::onReturnEnableAccountSelectionResult(bool a) {
    fireDeviceEvent(Op::onReturnEnableAccountSelectionResult_, {Value(a)});
}
void DEROVDeviceEventDispatch::onReturnDisableAccountSelectionResult(bool a) {
    fireDeviceEvent(Op::onReturnDisableAccountSelectionResult_, {Value(a)});
}
// Two kinds of number stand side by side: the result is an enumeration made unsigned, the account
// type an int kept signed. Result 0 with type 2 arrives as [0, 2].
void DEROVDeviceEventDispatch::onReturnAccountSelectionResult(ZAZezovaAccountSelectionResult a, int b) {
    fireDeviceEvent(Op::onReturnAccountSelectionResult_selectedAccountType_, {en(a), Value(b)});
}
void DEROVDeviceEventDispatch::onReturnPhoneNumber(ZAZezovaPhoneEntryResult a, const std::string& b) {
    fireDeviceEvent(Op::onReturnPhoneNumber_phoneNumber_, {en(a), Value(b)});
}
// The method's name ends in `Data`, but its operation is the `_data_` form. The plain form and the
// one with a message are not forwarded, so listeners must answer this one to hear the result.
void DEROVDeviceEventDispatch::onReturnInjectSessionKeyResultData(bool a, const platform::Dictionary& b) {
    fireDeviceEvent(Op::onReturnInjectSessionKeyResult_data_, {Value(a), Value(b)});
}

}  // namespace trovix
