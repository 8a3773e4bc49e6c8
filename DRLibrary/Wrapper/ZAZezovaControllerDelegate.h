// ZAZezovaControllerDelegate: how the reader device facade (ZAZezovaController)
// reports every reader event to its host: connection changes, errors, the
// steps of a card transaction, the results of configuration, key and printer
// requests. In this system the delegate is the reader event bus.
//
// Every operation is optional and does nothing by default. A delegate says
// which operations it answers when it is made (`CH3_OptionalOperations`, all
// of them unless told otherwise); the facade asks `answers` before each call
// and skips an unanswered operation silently. The first 83 operations are the
// declared interface; the 23 after them are further operations the facade
// sends by the same names to a delegate that answers them.
//
// Enumeration arguments are the facade's 0-based values (ZAZezovaControllerEnum.h);
// byte data (TLV, key serial numbers, answer to reset, PIN blocks) is upper-case
// hex text. Arguments marked "as stored" may be missing (nullopt / nullptr);
// every other text, dictionary and array arrives empty rather than missing.
//
// Threads: every call on the main thread, in the order the reader's reports
// arrived; `onReturnEchoResult` alone on the thread that produced the echo
// result. Held weakly by the facade.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "DRLibrary/Wrapper/ZAZezovaControllerEnum.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace trovix {

class ZAZezovaControllerDelegate {
public:
    // One id per operation, named after its selector with each ":" written
    // as "_"; declaration order.
    enum class Operation {
        // Device state and errors
        onBatteryLow_, onError_errorMessage_, onPowerButtonPressed, onDeviceReset, onPowerDown,
        onEnterStandbyMode, onReturnControlLEDResult_errorMessage_, onDeviceHere_,
        // Connection
        onAudioDevicePlugged, onAudioDeviceUnplugged, onAudioInterrupted, onNoAudioDeviceDetected,
        onBTScanStopped, onBTScanTimeout, onBTReturnScanResults_, onBTConnectTimeout, onBTConnected_,
        onBTDisconnected, onRequestEnableBluetoothInSettings, onUsbConnected, onUsbDisconnected,
        // Session
        onSessionInitialized, onSessionReset, onSessionError_errorMessage_,
        // Device information
        onReturnDeviceInfo_,
        // Transaction flow
        onRequestTerminalTime, onRequestSetAmount, onRequestSelectApplication_, onReturnAmountConfirmResult_,
        onWaitingForCard_, onRequestFinalConfirm, onRequestOnlineProcess_, onReturnBatchData_,
        onReturnReversalData_, onReturnTransactionResult_, onRequestDisplayText_, onRequestClearDisplay,
        onReturnEnableInputAmountResult_, onReturnDisableInputAmountResult_, onReturnAmount_, onRequestPinEntry_,
        onReturnPinEntryResult_data_, onReturnCancelCheckCardResult_, onReturnCheckCardResult_cardData_,
        onReturnEmvCardDataResult_tlv_, onReturnEmvCardNumber_cardNumber_,
        // Card operations
        onReturnEncryptPinResult_data_, onReturnEncryptDataResult_data_, onReturnPowerOnIccResult_ksn_atr_atrLength_,
        onReturnPowerOffIccResult_, onReturnApduResult_data_, onReturnNfcDetectCardResult_data_,
        onReturnNfcDataExchangeResult_data_, onReturnVASResult_data_, onRequestStartEmv,
        // Configuration
        onReturnReadTerminalSettingResult_, onReturnUpdateTerminalSettingResult_, onReturnReadAIDResult_,
        onReturnUpdateAIDResult_, onReturnCAPKList_, onReturnCAPKDetail_, onReturnCAPKLocation_,
        onReturnUpdateCAPKResult_, onReturnRemoveCAPKResult_, onReturnEmvReportList_, onReturnEmvReport_,
        onReturnReadWiFiSettingsResult_data_, onReturnUpdateWiFiSettingsResult_data_,
        onReturnReadGprsSettingsResult_data_, onReturnUpdateGprsSettingsResult_data_,
        // Printing
        onRequestPrintData_isReprint_, onWaitingReprintOrPrintNext, onReturnPrintResult_, onPrintDataEnd,
        onPrintCancelled,
        // Account selection, prompts and phone number
        onReturnEnableAccountSelectionResult_, onReturnDisableAccountSelectionResult_,
        onReturnAccountSelectionResult_selectedAccountType_, onDeviceDisplayingPrompt, onRequestKeypadResponse,
        onReturnDisplayPromptResult_, onReturnPhoneNumber_phoneNumber_,
        // Key injection
        onReturnInjectSessionKeyResult_data_,
        // ---- Further operations
        onReturnFirmwareDebugMessage_, onReturnKsn_, onReturnAmount_currencyCode_, onRequestVerifyID_,
        onReturnEmvCardBalance_, onReturnEmvTransactionLog_, onReturnEmvLoadLog_,
        onReturnMagStripeCardNumber_cardNumber_, onReturnRuvazExchangeApduResult_,
        onReturnRuvazBatchExchangeApduResult_, onReturnInjectSessionKeyResult_,
        onReturnInjectSessionKeyResult_message_, onReturnInjectMasterKeyResult_data_,
        onReturnDisableInjectMasterKeyResult_data_, onReturnKeyExchangeResult_data_, onReturnIntegrityCheckResult_,
        onRequestPinEntry, onReturnPinEntryResult_epb_ksn_, onBTReturnScanResults_rssi_,
        onReturnEnableBluetoothByAudioResult_, onRequestPanConfirm, onReturnPanConfirmResult_, onReturnEchoResult_,
        Count
    };
    static constexpr int kDeclaredOperationCount = 83;
    static constexpr int kFurtherOperationCount = 23;
    using Operations = CH3_OptionalOperations<Operation>;

    // The selector text of an operation ("onError:errorMessage:").
    static std::string_view selectorName(Operation op);
    // True for the 83 declared operations.
    static bool isDeclared(Operation op) { return static_cast<int>(op) < kDeclaredOperationCount; }

    explicit ZAZezovaControllerDelegate(Operations answered = Operations::all()) : answered_(answered) {}
    virtual ~ZAZezovaControllerDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // ---- Device state and errors
    virtual void onBatteryLow(ZAZezovaBatteryStatus) {}
    // The message has the driver's "EmvDevice3_GlobalEnum_" prefixes removed.
    virtual void onError(ZAZezovaErrorType, const std::string& /*errorMessage*/) {}
    virtual void onPowerButtonPressed() {}
    virtual void onDeviceReset() {}
    virtual void onPowerDown() {}
    virtual void onEnterStandbyMode() {}
    virtual void onReturnControlLEDResult(bool /*isSuccess*/, const std::optional<std::string>& /*as stored*/) {}
    virtual void onDeviceHere(bool /*isHere*/) {}

    // ---- Connection (audio jack, Bluetooth, USB)
    virtual void onAudioDevicePlugged() {}
    virtual void onAudioDeviceUnplugged() {}
    virtual void onAudioInterrupted() {}
    virtual void onNoAudioDeviceDetected() {}
    virtual void onBTScanStopped() {}
    virtual void onBTScanTimeout() {}
    // The readers found so far (accessory and peripheral objects).
    virtual void onBTReturnScanResults(const platform::Array& /*foundDevices*/) {}
    virtual void onBTConnectTimeout() {}
    virtual void onBTConnected(const platform::ObjectRef& /*device, as stored*/) {}
    virtual void onBTDisconnected() {}
    virtual void onRequestEnableBluetoothInSettings() {}
    virtual void onUsbConnected() {}
    virtual void onUsbDisconnected() {}

    // ---- Session
    virtual void onSessionInitialized() {}
    virtual void onSessionReset() {}
    virtual void onSessionError(ZAZezovaSessionError, const std::string& /*errorMessage*/) {}

    // ---- Device information (`DeviceInfoDict`)
    virtual void onReturnDeviceInfo(const platform::Dictionary& /*deviceInfo*/) {}

    // ---- Transaction flow
    virtual void onRequestTerminalTime() {}
    virtual void onRequestSetAmount() {}
    virtual void onRequestSelectApplication(const platform::Array& /*applications*/) {}
    virtual void onReturnAmountConfirmResult(bool /*isConfirmed*/) {}
    virtual void onWaitingForCard(ZAZezovaCheckCardMode) {}
    virtual void onRequestFinalConfirm() {}
    virtual void onRequestOnlineProcess(const std::string& /*tlv*/) {}
    virtual void onReturnBatchData(const std::string& /*tlv*/) {}
    virtual void onReturnReversalData(const std::string& /*tlv*/) {}
    virtual void onReturnTransactionResult(ZAZezovaTransactionResult) {}
    virtual void onRequestDisplayText(ZAZezovaDisplayText) {}
    virtual void onRequestClearDisplay() {}
    virtual void onReturnEnableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onReturnDisableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onReturnAmount(const std::optional<platform::Dictionary>& /*amounts, as stored*/) {}
    virtual void onRequestPinEntry(ZAZezovaPinEntrySource) {}
    virtual void onReturnPinEntryResult(ZAZezovaPinEntryResult, const platform::Dictionary& /*data*/) {}
    virtual void onReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onReturnCheckCardResult(ZAZezovaCheckCardResult, const platform::Dictionary& /*cardData*/) {}
    virtual void onReturnEmvCardDataResult(bool /*isSuccess*/, const std::string& /*tlv*/) {}
    virtual void onReturnEmvCardNumber(bool /*isSuccess*/, const std::string& /*cardNumber*/) {}

    // ---- Card operations
    virtual void onReturnEncryptPinResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnEncryptDataResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/, const std::string& /*atr*/,
                                          int /*atrLength*/) {}
    virtual void onReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onReturnApduResult(bool /*isSuccess*/, const std::optional<platform::Dictionary>& /*as stored*/) {}
    virtual void onReturnNfcDetectCardResult(ZAZezovaNfcDetectCardResult, const platform::Dictionary&) {}
    virtual void onReturnNfcDataExchangeResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnVASResult(ZAZezovaVASResult, const platform::Dictionary&) {}
    virtual void onRequestStartEmv() {}

    // ---- Configuration (numeric statuses inside the dictionaries are in the
    // facade's numbering)
    virtual void onReturnReadTerminalSettingResult(const platform::Dictionary&) {}
    virtual void onReturnUpdateTerminalSettingResult(ZAZezovaTerminalSettingStatus) {}
    virtual void onReturnReadAIDResult(const platform::Dictionary&) {}
    virtual void onReturnUpdateAIDResult(const platform::Dictionary&) {}
    // Each element a `CAPK` object.
    virtual void onReturnCAPKList(const platform::Array&) {}
    virtual void onReturnCAPKDetail(const platform::ObjectRef& /*CAPK, as stored*/) {}
    virtual void onReturnCAPKLocation(const std::string&) {}
    virtual void onReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onReturnRemoveCAPKResult(bool /*isSuccess*/) {}
    virtual void onReturnEmvReportList(const platform::Dictionary&) {}
    virtual void onReturnEmvReport(const std::string&) {}
    virtual void onReturnReadWiFiSettingsResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnUpdateWiFiSettingsResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnReadGprsSettingsResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnUpdateGprsSettingsResult(bool /*isSuccess*/, const platform::Dictionary&) {}

    // ---- Printing
    virtual void onRequestPrintData(int /*index*/, bool /*isReprint*/) {}
    virtual void onWaitingReprintOrPrintNext() {}
    virtual void onReturnPrintResult(ZAZezovaPrintResult) {}
    virtual void onPrintDataEnd() {}
    virtual void onPrintCancelled() {}

    // ---- Account selection, prompts and phone number
    virtual void onReturnEnableAccountSelectionResult(bool /*isSuccess*/) {}
    virtual void onReturnDisableAccountSelectionResult(bool /*isSuccess*/) {}
    virtual void onReturnAccountSelectionResult(ZAZezovaAccountSelectionResult, int /*selectedAccountType*/) {}
    virtual void onDeviceDisplayingPrompt() {}
    virtual void onRequestKeypadResponse() {}
    virtual void onReturnDisplayPromptResult(ZAZezovaDisplayPromptResult) {}
    virtual void onReturnPhoneNumber(ZAZezovaPhoneEntryResult, const std::string& /*phoneNumber*/) {}

    // ---- Key injection
    virtual void onReturnInjectSessionKeyResultData(bool /*isSuccess*/, const platform::Dictionary&) {}

    // ---- Further operations
    virtual void onReturnFirmwareDebugMessage(const std::string&) {}
    virtual void onReturnKsn(const platform::Dictionary&) {}
    // Called before onReturnAmount.
    virtual void onReturnAmountCurrencyCode(const std::string& /*amount*/, const std::string& /*currencyCode*/) {}
    virtual void onRequestVerifyID(const std::string&) {}
    virtual void onReturnEmvCardBalance(const std::string&) {}
    virtual void onReturnEmvTransactionLog(const platform::Array&) {}
    virtual void onReturnEmvLoadLog(const platform::Array&) {}
    // The check-card result (facade value) and the card number.
    virtual void onReturnMagStripeCardNumber(ZAZezovaCheckCardResult, const std::string& /*cardNumber*/) {}
    virtual void onReturnRuvazExchangeApduResult(const std::string&) {}
    virtual void onReturnRuvazBatchExchangeApduResult(const platform::Dictionary&) {}
    virtual void onReturnInjectSessionKeyResult(bool /*isSuccess*/) {}
    // "Success" or "Failed".
    virtual void onReturnInjectSessionKeyResultMessage(bool /*isSuccess*/, const std::string& /*message*/) {}
    virtual void onReturnInjectMasterKeyResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnDisableInjectMasterKeyResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnKeyExchangeResult(bool /*isSuccess*/, const platform::Dictionary&) {}
    virtual void onReturnIntegrityCheckResult(bool /*isSuccess*/) {}
    // Called before onRequestPinEntry(source).
    virtual void onRequestPinEntry() {}
    // Called after onReturnPinEntryResult(result, data).
    virtual void onReturnPinEntryResultEpbKsn(ZAZezovaPinEntryResult, const std::string& /*epb*/,
                                              const std::string& /*ksn*/) {}
    // The readers found and their signal strengths, in the same order.
    virtual void onBTReturnScanResultsRssi(const platform::Array& /*foundDevices*/, const platform::Array& /*rssi*/) {}
    virtual void onReturnEnableBluetoothByAudioResult(bool /*isSuccess*/) {}
    virtual void onRequestPanConfirm() {}
    virtual void onReturnPanConfirmResult(bool /*isConfirmed*/) {}
    // On the thread that produced the echo result, inside the dispatch.
    virtual void onReturnEchoResult(const std::optional<std::string>& /*as stored*/) {}

private:
    Operations answered_;
};

}  // namespace trovix
