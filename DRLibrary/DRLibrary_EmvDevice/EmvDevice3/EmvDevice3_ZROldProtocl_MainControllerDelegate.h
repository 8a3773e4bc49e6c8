// EmvDevice3_ZROldProtocl_MainControllerDelegate: what the controller of old
// ZodeRer firmware reports upward, one operation per reader or link event
// (audio jack, Bluetooth classic, Bluetooth LE, USB). The current-protocol
// controller (EmvDevice3_MainController) is its delegate and repacks each
// call into its own callback record, so that the device facade hears one
// stream of callbacks whatever the reader's firmware; the update answers go
// to the reader update controller instead.
//
// Every operation is optional and does nothing by default. A delegate says
// which operations it answers when it is made (`CH3_OptionalOperations`, all
// of them unless told otherwise); the legacy controller asks `answers` before
// each call and skips an unanswered operation.
//
// Numbers are EmvDevice3_GlobalEnum values; byte data (TLV, key serial
// numbers, PIN blocks, APDUs) is upper-case hex text, the update answer raw
// bytes. An argument given as std::nullopt (or a null object) is one the
// reader left out: the repacked record leaves its key out too.
//
// Called on the main queue; `onZodeRer0Error` also once from the legacy
// controller's decoding thread. The delegate is held weakly by the legacy
// controller; it is a record object so that it can be handed over in a
// request record.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class EmvDevice3_ZROldProtocl_MainControllerDelegate : public virtual platform::Object {
public:
    // One id per operation, named after its selector with each ":" written
    // as "_"; declaration order.
    enum class Operation {
        onZodeRer0ReturnDebugMessage_, onZodeRer0BatteryLow_, onZodeRer0Error_errorMessage_,
        onZodeRer0ReturnDeviceInfo_, onZodeRer0WaitingForCard_, onZodeRer0ReturnCheckCardResult_cardDataDict_,
        onZodeRer0ReturnCancelCheckCardResult_, onZodeRer0RequestDisplayText_, onZodeRer0RequestClearDisplay,
        onZodeRer0RequestTerminalTime, onZodeRer0RequestSetAmount, onZodeRer0RequestConfirmAmount,
        onZodeRer0ReturnAmountConfirmResult_, onZodeRer0ReturnAmount_, onZodeRer0RequestSelectApplication_,
        onZodeRer0RequestPinEntry, onZodeRer0ReturnPinEntryResult_epb_ksn_, onZodeRer0RequestFinalConfirm,
        onZodeRer0RequestCheckServerConnectivity, onZodeRer0RequestOnlineProcess_, onZodeRer0ReturnReversalData_,
        onZodeRer0ReturnBatchData_, onZodeRer0RequestVerifyID_, onZodeRer0ReturnTransactionResult_data_,
        onZodeRer0Interrupted, onZodeRer0NoDeviceDetected, onZodeRer0DevicePlugged, onZodeRer0DeviceUnplugged,
        onZodeRer0ReturnPowerOnIccResult_ksn_atr_atrLength_, onZodeRer0ReturnPowerOffIccResult_,
        onZodeRer0ReturnApduResult_apdu_apduLength_, onZodeRer0ReturnApduResultWithPkcs7Padding_apdu_,
        onZodeRer0ReturnRuvazExchangeApduResult_, onZodeRer0ReturnRuvazBatchExchangeApduResult_,
        onZodeRer0SessionInitialized, onZodeRer0SessionError_, onZodeRer0ReturnEncryptDataResult_ksn_,
        onZodeRer0ReturnEmvCardDataResult_, onZodeRer0ReturnReadTerminalSettingResult_tagValue_,
        onZodeRer0ReturnUpdateTerminalSettingResult_, onZodeRer0ReturnCAPKList_, onZodeRer0ReturnCAPKDetail_,
        onZodeRer0ReturnCAPKLocation_, onZodeRer0ReturnUpdateCAPKResult_, onZodeRer0ReturnEmvReportList_,
        onZodeRer0ReturnEmvReport_, onZodeRer0ReturnInjectSessionKeyResult_, onZodeRer0ReturnKeyExchangeResult_,
        onZodeRer0BTv2Connected, onZodeRer0BTv4DeviceListRefresh_, onZodeRer0BTv4Connected, onZodeRer0BTv4Connected_,
        onZodeRer0BTv4Disconnected, onZodeRer0BTv4ScanTimeout, onZodeRer0BTv4ConnectTimeout,
        onZodeRer0RequestEnableBluetoothInSettings, onZodeRer0UsbConnected, onZodeRer0ReturnEnableInputAmountResult_,
        onZodeRer0ReturnDisableInputAmountResult_, onZodeRer0ReturnPhoneNumber_phoneNumber_,
        onZodeRer0ReturnOtaResult_, onZodeRer0RequestPrintData_isReprint_, onZodeRer0ReturnPrintResult_,
        onZodeRer0PrintDataEnd,
        Count
    };

    explicit EmvDevice3_ZROldProtocl_MainControllerDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : zrAnswered_(answered) {}
    ~EmvDevice3_ZROldProtocl_MainControllerDelegate() override = default;
    bool answers(Operation op) const { return zrAnswered_.answers(op); }

    // Device state and errors.
    virtual void onZodeRer0ReturnDebugMessage(const std::optional<std::string>& /*message*/) {}
    virtual void onZodeRer0BatteryLow(int /*batteryStatus*/) {}
    virtual void onZodeRer0Error(int /*errorType*/, const std::optional<std::string>& /*errorMessage*/) {}
    virtual void onZodeRer0ReturnDeviceInfo(const std::optional<platform::Dictionary>& /*deviceInfo*/) {}
    // Card, amount and transaction dialogue.
    virtual void onZodeRer0WaitingForCard(int /*checkCardMode*/) {}
    virtual void onZodeRer0ReturnCheckCardResult(int /*result*/, const std::optional<platform::Dictionary>& /*cardDataDict*/) {}
    virtual void onZodeRer0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onZodeRer0RequestDisplayText(int /*displayText*/) {}
    virtual void onZodeRer0RequestClearDisplay() {}
    virtual void onZodeRer0RequestTerminalTime() {}
    virtual void onZodeRer0RequestSetAmount() {}
    virtual void onZodeRer0RequestConfirmAmount() {}
    virtual void onZodeRer0ReturnAmountConfirmResult(bool /*isConfirmed*/) {}
    // {"amount", "cashbackAmount", "currencyCode", ...} as the reader gave it.
    virtual void onZodeRer0ReturnAmount(const std::optional<platform::Dictionary>& /*amountDict*/) {}
    virtual void onZodeRer0RequestSelectApplication(const std::optional<platform::Array>& /*applicationList*/) {}
    virtual void onZodeRer0RequestPinEntry() {}
    virtual void onZodeRer0ReturnPinEntryResult(int /*result*/, const std::optional<std::string>& /*epb*/,
                                                const std::optional<std::string>& /*ksn*/) {}
    virtual void onZodeRer0RequestFinalConfirm() {}
    virtual void onZodeRer0RequestCheckServerConnectivity() {}
    virtual void onZodeRer0RequestOnlineProcess(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodeRer0ReturnReversalData(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodeRer0ReturnBatchData(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodeRer0RequestVerifyID(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodeRer0ReturnTransactionResult(int /*result*/, const std::optional<platform::Dictionary>& /*data*/) {}
    // Audio link.
    virtual void onZodeRer0Interrupted() {}
    virtual void onZodeRer0NoDeviceDetected() {}
    virtual void onZodeRer0DevicePlugged() {}
    virtual void onZodeRer0DeviceUnplugged() {}
    // Chip card power and APDUs.
    virtual void onZodeRer0ReturnPowerOnIccResult(bool /*isSuccess*/, const std::optional<std::string>& /*ksn*/,
                                                  const std::optional<std::string>& /*atr*/, int /*atrLength*/) {}
    virtual void onZodeRer0ReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onZodeRer0ReturnApduResult(bool /*isSuccess*/, const std::optional<std::string>& /*apdu*/,
                                            int /*apduLength*/) {}
    virtual void onZodeRer0ReturnApduResultWithPkcs7Padding(bool /*isSuccess*/,
                                                            const std::optional<std::string>& /*apdu*/) {}
    virtual void onZodeRer0ReturnRuvazExchangeApduResult(const std::optional<std::string>& /*result*/) {}
    virtual void onZodeRer0ReturnRuvazBatchExchangeApduResult(const std::optional<platform::Dictionary>& /*result*/) {}
    // Session.
    virtual void onZodeRer0SessionInitialized() {}
    // {kEmvDevice3_Wrapper_EnumValue1: 245..248, kEmvDevice3_Wrapper_StringData1: text}
    virtual void onZodeRer0SessionError(const std::optional<platform::Dictionary>& /*sessionError*/) {}
    // Encryption and card data.
    virtual void onZodeRer0ReturnEncryptDataResult(const std::optional<std::string>& /*encData*/,
                                                   const std::optional<std::string>& /*ksn*/) {}
    virtual void onZodeRer0ReturnEmvCardDataResult(const std::optional<std::string>& /*tlv*/) {}
    // Terminal settings, CAPKs and EMV reports.
    virtual void onZodeRer0ReturnReadTerminalSettingResult(int /*status*/, const std::optional<std::string>& /*tagValue*/) {}
    virtual void onZodeRer0ReturnUpdateTerminalSettingResult(int /*status*/) {}
    virtual void onZodeRer0ReturnCAPKList(const std::optional<platform::Array>& /*capkList*/) {}
    virtual void onZodeRer0ReturnCAPKDetail(const platform::ObjectRef& /*capk*/) {}
    virtual void onZodeRer0ReturnCAPKLocation(const std::optional<std::string>& /*location*/) {}
    virtual void onZodeRer0ReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onZodeRer0ReturnEmvReportList(const std::optional<platform::Dictionary>& /*reportList*/) {}
    virtual void onZodeRer0ReturnEmvReport(const std::optional<std::string>& /*tlv*/) {}
    // Keys.
    virtual void onZodeRer0ReturnInjectSessionKeyResult(const std::optional<platform::Dictionary>& /*result*/) {}
    virtual void onZodeRer0ReturnKeyExchangeResult(const std::optional<platform::Dictionary>& /*result*/) {}
    // Bluetooth and USB links.
    virtual void onZodeRer0BTv2Connected() {}
    virtual void onZodeRer0BTv4DeviceListRefresh(const std::optional<platform::Array>& /*devices*/) {}
    virtual void onZodeRer0BTv4Connected() {}
    virtual void onZodeRer0BTv4Connected(const platform::Value& /*peripheral*/) {}
    virtual void onZodeRer0BTv4Disconnected() {}
    virtual void onZodeRer0BTv4ScanTimeout() {}
    virtual void onZodeRer0BTv4ConnectTimeout() {}
    virtual void onZodeRer0RequestEnableBluetoothInSettings() {}
    virtual void onZodeRer0UsbConnected() {}
    // Amount entry and phone number.
    virtual void onZodeRer0ReturnEnableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onZodeRer0ReturnDisableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onZodeRer0ReturnPhoneNumber(int /*result*/, const std::optional<std::string>& /*phoneNumber*/) {}
    // Reader update: the answer's bytes, beginning with the update command ID.
    virtual void onZodeRer0ReturnOtaResult(const std::optional<platform::Bytes>& /*data*/) {}
    // Printing; the protocol controller does not answer these.
    virtual void onZodeRer0RequestPrintData(int /*index*/, bool /*isReprint*/) {}
    virtual void onZodeRer0ReturnPrintResult(int /*result*/) {}
    virtual void onZodeRer0PrintDataEnd() {}

private:
    CH3_OptionalOperations<Operation> zrAnswered_;
};

}  // namespace trovix
