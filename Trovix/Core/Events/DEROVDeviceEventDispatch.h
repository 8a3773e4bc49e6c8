// DEROVDeviceEventDispatch: the reader event bus. The reader device facade
// has exactly one delegate; this bus is it, and it hands every callback it
// answers on to each subscribed listener (TVXDEROVEventListener) that
// answers the same callback, in subscription order, synchronously. The
// card-reader controller, the transaction workflow and other short-lived
// steps listen this way without a delegate of their own.
//
// It answers 78 of the delegate interface's declared callbacks
// (`forwardedCallbacks`); the terminal-setting read result, the CAPK removal
// result, the three prompt callbacks and every further operation reach no
// listener. Arguments are delivered in their delivered form: objects as they
// are (a missing one as null, in its place), flags as bool values,
// enumerations as unsigned numbers, int arguments as signed numbers.
//
// A delivery walks a snapshot of the subscribers taken when it starts: a
// listener removed by an earlier handler still hears this callback, one
// added meanwhile hears only later ones. The bus holds its subscribers
// strongly while they are subscribed and reports nothing back to the facade.
//
// One bus per process, made and kept by the card-reader controller. Main
// thread (the facade calls its delegate there); no lock.
#pragma once

#include <memory>
#include <vector>

#include "DRLibrary/Wrapper/ZAZezovaControllerDelegate.h"
#include "Trovix/Core/Events/TVXDEROVEventListener.h"
#include "Trovix/Core/Events/TVXEventSubscribers.h"

namespace trovix {

class DEROVDeviceEventDispatch : public ZAZezovaControllerDelegate {
public:
    using Listener = std::shared_ptr<TVXDEROVEventListener>;
    using Listeners = std::vector<Listener>;

    // The 78 callbacks the bus answers and forwards.
    static const Operations& forwardedCallbacks();

    // Empty subscriber list.
    DEROVDeviceEventDispatch();

    // ---- Subscribers
    // Appends the listener unless it is subscribed already (identity); a null
    // listener is ignored.
    void addSubscriber(const Listener& listener);
    // As addSubscriber, for each in order.
    void addSubscribers(const Listeners& listeners);
    // Removes the listener if subscribed.
    void removeSubscriber(const Listener& listener);
    // Removes, in one step, those of the listeners that are subscribed; the
    // rest of the list keeps its order.
    void removeSubscribers(const Listeners& listeners);
    // The current list, in delivery order.
    const Listeners& getSubscribers() const { return subscribers_.list(); }
    const Listeners& subscribers() const { return subscribers_.list(); }
    // Replaces the list; a listener given twice is kept once, at its first
    // place, and null listeners are dropped.
    void setSubscribers(const Listeners& listeners);

    // ---- Delivery
    // Offers the callback with its delivered arguments to each listener of a
    // snapshot of the list; a listener that answers it runs its handler (if
    // any) before the next one is considered. Only the bus's own callbacks
    // call it.
    void fireDeviceEvent(Operation callback, const platform::Array& arguments);

    // ---- The facade's callbacks
    void onBatteryLow(ZAZezovaBatteryStatus) override;
    void onError(ZAZezovaErrorType, const std::string&) override;
    void onPowerButtonPressed() override;
    void onDeviceReset() override;
    void onPowerDown() override;
    void onEnterStandbyMode() override;
    void onReturnControlLEDResult(bool, const std::optional<std::string>&) override;
    void onDeviceHere(bool) override;
    void onAudioDevicePlugged() override;
    void onAudioDeviceUnplugged() override;
    void onAudioInterrupted() override;
    void onNoAudioDeviceDetected() override;
    void onBTScanStopped() override;
    void onBTScanTimeout() override;
    void onBTReturnScanResults(const platform::Array&) override;
    void onBTConnectTimeout() override;
    void onBTConnected(const platform::ObjectRef&) override;
    void onBTDisconnected() override;
    void onRequestEnableBluetoothInSettings() override;
    void onUsbConnected() override;
    void onUsbDisconnected() override;
    void onSessionInitialized() override;
    void onSessionReset() override;
    void onSessionError(ZAZezovaSessionError, const std::string&) override;
    void onReturnDeviceInfo(const platform::Dictionary&) override;
    void onRequestTerminalTime() override;
    void onRequestSetAmount() override;
    void onRequestSelectApplication(const platform::Array&) override;
    void onReturnAmountConfirmResult(bool) override;
    void onWaitingForCard(ZAZezovaCheckCardMode) override;
    void onRequestFinalConfirm() override;
    void onRequestOnlineProcess(const std::string&) override;
    void onReturnBatchData(const std::string&) override;
    void onReturnReversalData(const std::string&) override;
    void onReturnTransactionResult(ZAZezovaTransactionResult) override;
    void onRequestDisplayText(ZAZezovaDisplayText) override;
    void onRequestClearDisplay() override;
    void onReturnEnableInputAmountResult(bool) override;
    void onReturnDisableInputAmountResult(bool) override;
    void onReturnAmount(const std::optional<platform::Dictionary>&) override;
    void onRequestPinEntry(ZAZezovaPinEntrySource) override;
    void onReturnPinEntryResult(ZAZezovaPinEntryResult, const platform::Dictionary&) override;
    void onReturnCancelCheckCardResult(bool) override;
    void onReturnCheckCardResult(ZAZezovaCheckCardResult, const platform::Dictionary&) override;
    void onReturnEmvCardDataResult(bool, const std::string&) override;
    void onReturnEmvCardNumber(bool, const std::string&) override;
    void onReturnEncryptPinResult(bool, const platform::Dictionary&) override;
    void onReturnEncryptDataResult(bool, const platform::Dictionary&) override;
    void onReturnPowerOnIccResult(bool, const std::string&, const std::string&, int) override;
    void onReturnPowerOffIccResult(bool) override;
    void onReturnApduResult(bool, const std::optional<platform::Dictionary>&) override;
    void onReturnNfcDetectCardResult(ZAZezovaNfcDetectCardResult, const platform::Dictionary&) override;
    void onReturnNfcDataExchangeResult(bool, const platform::Dictionary&) override;
    void onReturnVASResult(ZAZezovaVASResult, const platform::Dictionary&) override;
    void onRequestStartEmv() override;
    void onReturnUpdateTerminalSettingResult(ZAZezovaTerminalSettingStatus) override;
    void onReturnReadAIDResult(const platform::Dictionary&) override;
    void onReturnUpdateAIDResult(const platform::Dictionary&) override;
    void onReturnCAPKList(const platform::Array&) override;
    void onReturnCAPKDetail(const platform::ObjectRef&) override;
    void onReturnCAPKLocation(const std::string&) override;
    void onReturnUpdateCAPKResult(bool) override;
    void onReturnEmvReportList(const platform::Dictionary&) override;
    void onReturnEmvReport(const std::string&) override;
    void onReturnReadWiFiSettingsResult(bool, const platform::Dictionary&) override;
    void onReturnUpdateWiFiSettingsResult(bool, const platform::Dictionary&) override;
    void onReturnReadGprsSettingsResult(bool, const platform::Dictionary&) override;
    void onReturnUpdateGprsSettingsResult(bool, const platform::Dictionary&) override;
    void onRequestPrintData(int, bool) override;
    void onWaitingReprintOrPrintNext() override;
    void onReturnPrintResult(ZAZezovaPrintResult) override;
    void onPrintDataEnd() override;
    void onPrintCancelled() override;
    void onReturnEnableAccountSelectionResult(bool) override;
    void onReturnDisableAccountSelectionResult(bool) override;
    void onReturnAccountSelectionResult(ZAZezovaAccountSelectionResult, int) override;
    void onReturnPhoneNumber(ZAZezovaPhoneEntryResult, const std::string&) override;
    void onReturnInjectSessionKeyResultData(bool, const platform::Dictionary&) override;

private:
    TVXEventSubscribers<TVXDEROVEventListener> subscribers_;
};

}  // namespace trovix
