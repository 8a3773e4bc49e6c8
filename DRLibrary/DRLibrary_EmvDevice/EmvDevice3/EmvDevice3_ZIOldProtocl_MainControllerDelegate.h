// EmvDevice3_ZIOldProtocl_MainControllerDelegate: what the controller of old
// ZodIdiza firmware reports upward, one operation per reader event. The
// current-protocol controller (EmvDevice3_MainController) is its delegate and
// repacks each call into its own callback record, so that the device facade
// hears one stream of callbacks whatever the reader's firmware.
//
// Every operation is optional and does nothing by default. A delegate says
// which operations it answers when it is made (`CH3_OptionalOperations`, all
// of them unless told otherwise); the legacy controller asks `answers` before
// each call and skips an unanswered operation.
//
// Numbers are EmvDevice3_GlobalEnum values; byte data (TLV, key serial
// numbers, PIN blocks, APDUs) is upper-case hex text. An argument given as
// std::nullopt (or a null object) is one the reader left out: the repacked
// record leaves its key out too.
//
// Called on the main queue. The delegate is held weakly by the legacy
// controller; it is a record object so that it can be handed over in a
// request record.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class EmvDevice3_ZIOldProtocl_MainControllerDelegate : public virtual platform::Object {
public:
    // One id per operation, named after its selector with each ":" written
    // as "_"; declaration order.
    enum class Operation {
        onZodIdiza0ReturnDebugMessage_, onZodIdiza0BatteryLow_, onZodIdiza0Error_errorMessage_,
        onZodIdiza0ReturnDeviceInfo_, onZodIdiza0DeviceHere_, onZodIdiza0ReturnKsn_, onZodIdiza0WaitingForCard,
        onZodIdiza0ReturnCheckCardResult_cardDataDict_, onZodIdiza0ReturnCancelCheckCardResult_,
        onZodIdiza0RequestDisplayText_, onZodIdiza0RequestClearDisplay, onZodIdiza0RequestTerminalTime,
        onZodIdiza0RequestSetAmount, onZodIdiza0RequestSelectApplication_, onZodIdiza0RequestPinEntry,
        onZodIdiza0RequestFinalConfirm, onZodIdiza0RequestCheckServerConnectivity, onZodIdiza0RequestOnlineProcess_,
        onZodIdiza0ReturnReversalData_, onZodIdiza0ReturnBatchData_, onZodIdiza0RequestVerifyID_,
        onZodIdiza0ReturnTransactionResult_data_, onZodIdiza0Interrupted, onZodIdiza0NoDeviceDetected,
        onZodIdiza0DevicePlugged, onZodIdiza0DeviceUnplugged, onZodIdiza0ReturnPowerOnIccResult_ksn_atr_atrLength_,
        onZodIdiza0ReturnPowerOffIccResult_, onZodIdiza0ReturnApduResult_apdu_apduLength_,
        onZodIdiza0ReturnApduResultWithPkcs7Padding_apdu_, onZodIdiza0ReturnRuvazExchangeApduResult_,
        onZodIdiza0ReturnRuvazBatchExchangeApduResult_, onZodIdiza0ReturnEncryptPinResult_ksn_,
        onZodIdiza0ReturnEncryptDataResult_ksn_, onZodIdiza0ReturnEmvCardDataResult_, onZodIdiza0ReturnEmvCardNumber_,
        onZodIdiza0ReturnReadTerminalSettingResult_tagValue_, onZodIdiza0ReturnUpdateTerminalSettingResult_,
        onZodIdiza0ReturnCAPKList_, onZodIdiza0ReturnCAPKDetail_, onZodIdiza0ReturnCAPKLocation_,
        onZodIdiza0ReturnUpdateCAPKResult_, onZodIdiza0ReturnEmvReportList_, onZodIdiza0ReturnEmvReport_,
        onZodIdiza0RequestAdviceProcess_, onZodIdiza0ReturnTransactionLog_, onZodIdiza0RequestReferProcess_,
        Count
    };

    explicit EmvDevice3_ZIOldProtocl_MainControllerDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : ziAnswered_(answered) {}
    ~EmvDevice3_ZIOldProtocl_MainControllerDelegate() override = default;
    bool answers(Operation op) const { return ziAnswered_.answers(op); }

    // Device state and errors.
    virtual void onZodIdiza0ReturnDebugMessage(const std::optional<std::string>& /*message*/) {}
    virtual void onZodIdiza0BatteryLow(int /*batteryStatus*/) {}
    virtual void onZodIdiza0Error(int /*errorType*/, const std::optional<std::string>& /*errorMessage*/) {}
    virtual void onZodIdiza0ReturnDeviceInfo(const std::optional<platform::Dictionary>& /*deviceInfo*/) {}
    virtual void onZodIdiza0DeviceHere(bool /*isHere*/) {}
    virtual void onZodIdiza0ReturnKsn(const std::optional<platform::Dictionary>& /*ksnDict*/) {}
    // Card and transaction dialogue.
    virtual void onZodIdiza0WaitingForCard() {}
    virtual void onZodIdiza0ReturnCheckCardResult(int /*result*/, const std::optional<platform::Dictionary>& /*cardDataDict*/) {}
    virtual void onZodIdiza0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onZodIdiza0RequestDisplayText(int /*displayText*/) {}
    virtual void onZodIdiza0RequestClearDisplay() {}
    virtual void onZodIdiza0RequestTerminalTime() {}
    virtual void onZodIdiza0RequestSetAmount() {}
    virtual void onZodIdiza0RequestSelectApplication(const std::optional<platform::Array>& /*applicationList*/) {}
    virtual void onZodIdiza0RequestPinEntry() {}
    virtual void onZodIdiza0RequestFinalConfirm() {}
    virtual void onZodIdiza0RequestCheckServerConnectivity() {}
    virtual void onZodIdiza0RequestOnlineProcess(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodIdiza0ReturnReversalData(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodIdiza0ReturnBatchData(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodIdiza0RequestVerifyID(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodIdiza0ReturnTransactionResult(int /*result*/, const std::optional<platform::Dictionary>& /*data*/) {}
    // Audio link.
    virtual void onZodIdiza0Interrupted() {}
    virtual void onZodIdiza0NoDeviceDetected() {}
    virtual void onZodIdiza0DevicePlugged() {}
    virtual void onZodIdiza0DeviceUnplugged() {}
    // Chip card power and APDUs.
    virtual void onZodIdiza0ReturnPowerOnIccResult(bool /*isSuccess*/, const std::optional<std::string>& /*ksn*/,
                                                   const std::optional<std::string>& /*atr*/, int /*atrLength*/) {}
    virtual void onZodIdiza0ReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onZodIdiza0ReturnApduResult(bool /*isSuccess*/, const std::optional<std::string>& /*apdu*/,
                                             int /*apduLength*/) {}
    virtual void onZodIdiza0ReturnApduResultWithPkcs7Padding(bool /*isSuccess*/,
                                                             const std::optional<std::string>& /*apdu*/) {}
    virtual void onZodIdiza0ReturnRuvazExchangeApduResult(const std::optional<std::string>& /*result*/) {}
    virtual void onZodIdiza0ReturnRuvazBatchExchangeApduResult(const std::optional<platform::Dictionary>& /*result*/) {}
    // Encryption and card data.
    virtual void onZodIdiza0ReturnEncryptPinResult(const std::optional<std::string>& /*epb*/,
                                                   const std::optional<std::string>& /*ksn*/) {}
    virtual void onZodIdiza0ReturnEncryptDataResult(const std::optional<std::string>& /*encData*/,
                                                    const std::optional<std::string>& /*ksn*/) {}
    virtual void onZodIdiza0ReturnEmvCardDataResult(const std::optional<std::string>& /*tlv*/) {}
    virtual void onZodIdiza0ReturnEmvCardNumber(const std::optional<std::string>& /*cardNumber*/) {}
    // Terminal settings, CAPKs and EMV reports.
    virtual void onZodIdiza0ReturnReadTerminalSettingResult(int /*status*/, const std::optional<std::string>& /*tagValue*/) {}
    virtual void onZodIdiza0ReturnUpdateTerminalSettingResult(int /*status*/) {}
    virtual void onZodIdiza0ReturnCAPKList(const std::optional<platform::Array>& /*capkList*/) {}
    virtual void onZodIdiza0ReturnCAPKDetail(const platform::ObjectRef& /*capk*/) {}
    virtual void onZodIdiza0ReturnCAPKLocation(const std::optional<std::string>& /*location*/) {}
    virtual void onZodIdiza0ReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onZodIdiza0ReturnEmvReportList(const std::optional<platform::Dictionary>& /*reportList*/) {}
    virtual void onZodIdiza0ReturnEmvReport(const std::optional<std::string>& /*tlv*/) {}
    // Declared for the reader's advice, log and referral requests; the
    // protocol controller does not answer them.
    virtual void onZodIdiza0RequestAdviceProcess(const platform::Value& /*tlv*/) {}
    virtual void onZodIdiza0ReturnTransactionLog(const platform::Value& /*tlv*/) {}
    virtual void onZodIdiza0RequestReferProcess(const platform::Value& /*pan*/) {}

private:
    CH3_OptionalOperations<Operation> ziAnswered_;
};

}  // namespace trovix
