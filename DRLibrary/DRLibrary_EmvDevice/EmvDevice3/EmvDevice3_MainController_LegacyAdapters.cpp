// EmvDevice3_MainController: the adapters of the two legacy controllers.
// While a legacy controller serves an old-firmware reader it reports each
// event through one delegate operation (`onZodIdiza0...`, `onZodeRer0...`);
// each adapter here builds a fresh callback record from its arguments and
// hands it to one funnel operation, at once or 0.12 s later, so that the
// facade hears the same callbacks as from the current protocol. An argument
// the legacy controller left out (nullopt, a null object) leaves its key out
// of the record. Three ZodeRer answers decide first: device information the
// update asked for and the update answers go to the update controller, and
// a card-number request gets the number alone.
//
// Called on the main queue; the delayed reports are named tasks on that
// queue, dropped by a reset (ResetTimerAndResetTempData). The records carry
// PIN blocks, key serial numbers, card data and online TLV: none of it is
// written to the debug hook.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_MainController;
using ZI = EmvDevice3_ZIOldProtocl_MainControllerDelegate;
using ZR = EmvDevice3_ZROldProtocl_MainControllerDelegate;

namespace {

// Names for the last argument of adaptLegacyCallback, so that each call below shows its timing.
constexpr bool kAtOnce = false;
constexpr bool kDelayed = true;
// Key of the mark in the outgoing command dictionary that tells whose device information request
// is being answered. onZodeRer0ReturnDeviceInfo reads it and then blanks it.
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";
// Key of the flag that turns the next ZodeRer card data answer into a card number.
// onZodeRer0ReturnEmvCardDataResult reads it and then resets it.
constexpr const char* kIsGetEmvCardNumberKey = "kEmvDevice3_outCmdDictionaryKey_IsGetEmvCardNumber";
constexpr const char* kPanTag = "C4";

// Only nullopt leaves the key out; a given but empty string is still written, so the receiver can
// tell "not sent" from "sent empty".
template <class T>
void setIfGiven(Dictionary& record, const char* key, const std::optional<T>& value) {
    if (value) record.set(key, *value);
}

// Stands in for a success flag where the legacy call brings none: nullopt and "" both count as
// failure.
bool isGivenAndNotEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// Starts a record whose EnumValue1 carries a status, mode or result code, passed through as the
// legacy controller gave it.
Dictionary withEnum(int value) { return Dictionary{{kEmvDevice3_Wrapper_EnumValue1, value}}; }
Dictionary withBool(bool value) { return Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, value}}; }

// A record with one optional entry. With nullopt it comes back empty, and the callback is still
// made with that empty record.
template <class T>
Dictionary withValue(const char* key, const std::optional<T>& value) {
    Dictionary record;
    setIfGiven(record, key, value);
    return record;
}

// {"epb"/"encData": data, "ksn": ksn} with the values given.
Dictionary dataAndKsn(const char* dataKey, const std::optional<std::string>& data,
                      const std::optional<std::string>& ksn) {
    Dictionary d;
    setIfGiven(d, dataKey, data);
    setIfGiven(d, "ksn", ksn);
    return d;
}

// Shared by PIN and data encryption, which differ only in dataKey. The values go out both as
// strings and in the dictionary, the same shape the key replies of the current protocol use. The
// success flag comes from the data alone: data "A1B2" without a ksn is a success, and a ksn with
// empty data is a failure.
Dictionary encryptionRecord(const char* dataKey, const std::optional<std::string>& data,
                            const std::optional<std::string>& ksn) {
    Dictionary record;
    setIfGiven(record, kEmvDevice3_Wrapper_StringData1, data);
    setIfGiven(record, kEmvDevice3_Wrapper_StringData2, ksn);
    record.set(kEmvDevice3_Wrapper_BoolStatus1, isGivenAndNotEmpty(data));
    record.set(kEmvDevice3_Wrapper_DictData, dataAndKsn(dataKey, data, ksn));
    return record;
}

// For answers that bring a text and no status, such as card data or a card number. A given ""
// yields StringData1 "" and false; nullopt yields false with no StringData1.
Dictionary textAndNotEmpty(const std::optional<std::string>& text) {
    Dictionary record = withValue(kEmvDevice3_Wrapper_StringData1, text);
    record.set(kEmvDevice3_Wrapper_BoolStatus1, isGivenAndNotEmpty(text));
    return record;
}

// The ATR length is written even when power-on failed or no ATR came, so read it together with the
// success flag.
Dictionary powerOnRecord(bool isSuccess, const std::optional<std::string>& ksn, const std::optional<std::string>& atr,
                         int atrLength) {
    Dictionary record = withBool(isSuccess);
    setIfGiven(record, kEmvDevice3_Wrapper_StringData1, ksn);
    setIfGiven(record, kEmvDevice3_Wrapper_StringData2, atr);
    record.set(kEmvDevice3_Wrapper_IntValue1, atrLength);
    return record;
}

// One record shape for both kinds of APDU answer. Whether a length was given, not its value, picks
// the mode: a length of 0 still means WithLength, and only nullopt means Pkcs7Padded, in which
// case IntValue1 is left out.
Dictionary apduRecord(bool isSuccess, const std::optional<std::string>& apdu, std::optional<int> apduLength) {
    Dictionary record = withBool(isSuccess);
    setIfGiven(record, kEmvDevice3_Wrapper_StringData1, apdu);
    setIfGiven(record, kEmvDevice3_Wrapper_IntValue1, apduLength);
    record.set(kEmvDevice3_Wrapper_EnumValue1,
               static_cast<int>(apduLength ? EmvDevice3_GlobalEnum_ApduMode_WithLength
                                           : EmvDevice3_GlobalEnum_ApduMode_Pkcs7Padded));
    return record;
}

// A result code with its optional dictionary, used for card checks and transaction results.
Dictionary resultAndData(int result, const std::optional<Dictionary>& data) {
    Dictionary record = withEnum(result);
    setIfGiven(record, kEmvDevice3_Wrapper_DictData, data);
    return record;
}

}  // namespace

// Sets up both delegate bases with the optional operations they take up: everything but three on
// each side. None of those six has an adapter below, so anyone who adds one must also take its
// operation off the list here.
EmvDevice3_MainController_LegacyDelegates::EmvDevice3_MainController_LegacyDelegates()
    : ZI(CH3_OptionalOperations<ZI::Operation>::allBut({ZI::Operation::onZodIdiza0RequestAdviceProcess_,
                                                        ZI::Operation::onZodIdiza0ReturnTransactionLog_,
                                                        ZI::Operation::onZodIdiza0RequestReferProcess_})),
      ZR(CH3_OptionalOperations<ZR::Operation>::allBut({ZR::Operation::onZodeRer0RequestPrintData_isReprint_,
                                                        ZR::Operation::onZodeRer0ReturnPrintResult_,
                                                        ZR::Operation::onZodeRer0PrintDataEnd})) {}

// The funnel for most adapters. It only chooses the timing and leaves the record as the adapter
// built it. A delayed report can still be dropped by a reset before it runs, while an immediate
// one is made within this call.
void C::adaptLegacyCallback(const char* operationName, Dictionary record, bool isDelayed) {
    if (isDelayed)
        postCallbackWithDelay(operationName, std::move(record));
    else
        performCallback(operationName, std::move(record));
}

// ================================================================ both protocols, ZodIdiza0

void C::onZodIdiza0ReturnDebugMessage(const std::optional<std::string>&) {}
// Several ZodeRer adapters further down forward to the ZodIdiza0 ones in this section, so a change
// to a record here usually changes what both legacy protocols report.
void C::onZodIdiza0BatteryLow(int status) { adaptLegacyCallback("PS_onBatteryLow:", withEnum(status), kAtOnce); }

// Takes one of two routes, neither through the funnel. With a text, even an empty one, the code
// and message go through TriggerCallback_onError; without one, PS_onError gets a record holding
// only the code.
void C::onZodIdiza0Error(int errorType, const std::optional<std::string>& errorMessage) {
    if (errorMessage)
        TriggerCallback_onError(errorType, *errorMessage);
    else
        PS_onError(withEnum(errorType));
}

// A missing dictionary still produces the callback, with no DictData in its record.
void C::onZodIdiza0ReturnDeviceInfo(const std::optional<Dictionary>& deviceInfo) {
    adaptLegacyCallback("PS_onReturnDeviceInfo:", withValue(kEmvDevice3_Wrapper_DictData, deviceInfo), kAtOnce);
}
void C::onZodIdiza0DeviceHere(bool isHere) { adaptLegacyCallback("PS_onReturnDeviceHere:", withBool(isHere), kAtOnce); }
void C::onZodIdiza0ReturnKsn(const std::optional<Dictionary>& ksn) {
    adaptLegacyCallback("PS_onReturnKsn:", withValue(kEmvDevice3_Wrapper_DictData, ksn), kAtOnce);
}
// This protocol names no card mode, so a fixed SwipeOrInsert is reported. The ZodeRer counterpart
// passes on the mode it receives.
void C::onZodIdiza0WaitingForCard() {
    adaptLegacyCallback("PS_onWaitingForCard:", withEnum(EmvDevice3_GlobalEnum_CheckCardMode_SwipeOrInsert), kAtOnce);
}
// The result code goes out unchanged in EnumValue1, with the card data beside it only when given.
void C::onZodIdiza0ReturnCheckCardResult(int result, const std::optional<Dictionary>& cardDataDict) {
    adaptLegacyCallback("PS_onReturnCheckCardResult:", resultAndData(result, cardDataDict), kAtOnce);
}
void C::onZodIdiza0ReturnCancelCheckCardResult(bool isSuccess) {
    adaptLegacyCallback("PS_onReturnCancelCheckCardResult:", withBool(isSuccess), kAtOnce);
}
void C::onZodIdiza0RequestDisplayText(int text) {
    adaptLegacyCallback("PS_onRequestDisplayText:", withEnum(text), kAtOnce);
}
void C::onZodIdiza0RequestClearDisplay() { adaptLegacyCallback("PS_onRequestClearDisplayText:", {}, kAtOnce); }
void C::onZodIdiza0RequestTerminalTime() { adaptLegacyCallback("PS_onRequestTerminalTime:", {}, kAtOnce); }
void C::onZodIdiza0RequestSetAmount() { adaptLegacyCallback("PS_onRequestSetAmount:", {}, kAtOnce); }
// Reported at once, whereas the ZodeRer version of the same request is delayed and therefore has
// its own body.
void C::onZodIdiza0RequestSelectApplication(const std::optional<Array>& list) {
    adaptLegacyCallback("PS_onRequestSelectApplication:", withValue(kEmvDevice3_Wrapper_ArrayData1, list), kAtOnce);
}
// Sends an empty record; only the ZodeRer version adds a PIN entry source.
void C::onZodIdiza0RequestPinEntry() { adaptLegacyCallback("PS_onRequestPinEntry:", {}, kAtOnce); }
void C::onZodIdiza0RequestFinalConfirm() { adaptLegacyCallback("PS_onRequestFinalConfirm:", {}, kAtOnce); }
void C::onZodIdiza0RequestCheckServerConnectivity() {
    adaptLegacyCallback("PS_onRequestCheckServerConnectivity:", {}, kAtOnce);
}
// The TLV text is passed on undecoded in StringData1, as it is for reversal data, batch data and
// ID verification below.
void C::onZodIdiza0RequestOnlineProcess(const std::optional<std::string>& tlv) {
    adaptLegacyCallback("PS_onRequestOnlineProcess:", withValue(kEmvDevice3_Wrapper_StringData1, tlv), kAtOnce);
}
void C::onZodIdiza0ReturnReversalData(const std::optional<std::string>& tlv) {
    adaptLegacyCallback("PS_onReturnReversalData:", withValue(kEmvDevice3_Wrapper_StringData1, tlv), kAtOnce);
}
void C::onZodIdiza0ReturnBatchData(const std::optional<std::string>& tlv) {
    adaptLegacyCallback("PS_onReturnBatchData:", withValue(kEmvDevice3_Wrapper_StringData1, tlv), kAtOnce);
}
void C::onZodIdiza0RequestVerifyID(const std::optional<std::string>& tlv) {
    adaptLegacyCallback("PS_onRequestVerifyID:", withValue(kEmvDevice3_Wrapper_StringData1, tlv), kAtOnce);
}
// Same record shape as a card check result: the code in EnumValue1 and the optional dictionary in
// DictData.
void C::onZodIdiza0ReturnTransactionResult(int result, const std::optional<Dictionary>& data) {
    adaptLegacyCallback("PS_onReturnTransactionResult:", resultAndData(result, data), kAtOnce);
}
// The four link events from here on carry no arguments and are reported under the audio callback
// names. The ZodeRer versions forward to them and so use the same names.
void C::onZodIdiza0Interrupted() { adaptLegacyCallback("PS_onAudioInterrupted:", {}, kAtOnce); }
void C::onZodIdiza0NoDeviceDetected() { adaptLegacyCallback("PS_onAudioNoDeviceDetected:", {}, kAtOnce); }
void C::onZodIdiza0DevicePlugged() { adaptLegacyCallback("PS_onAudioPlugged:", {}, kAtOnce); }
void C::onZodIdiza0DeviceUnplugged() { adaptLegacyCallback("PS_onAudioUnplugged:", {}, kAtOnce); }
// The arguments map to fixed slots: ksn to StringData1, atr to StringData2 and the length to
// IntValue1. The receiver depends on that order, because both texts are plain strings.
void C::onZodIdiza0ReturnPowerOnIccResult(bool isSuccess, const std::optional<std::string>& ksn,
                                          const std::optional<std::string>& atr, int atrLength) {
    adaptLegacyCallback("PS_onReturnPowerOnIccResult:", powerOnRecord(isSuccess, ksn, atr, atrLength), kAtOnce);
}
void C::onZodIdiza0ReturnPowerOffIccResult(bool isSuccess) {
    adaptLegacyCallback("PS_onReturnPowerOffIccResult:", withBool(isSuccess), kAtOnce);
}
// Shares its callback with the padded variant below; EnumValue1 tells the receiver which of the
// two it got. The plain int always fills the optional length, so the mode here is WithLength.
void C::onZodIdiza0ReturnApduResult(bool isSuccess, const std::optional<std::string>& apdu, int apduLength) {
    adaptLegacyCallback("PS_onReturnApduResult:", apduRecord(isSuccess, apdu, apduLength), kAtOnce);
}
// Passing nullopt as the length selects the Pkcs7Padded mode and keeps IntValue1 out of the
// record.
void C::onZodIdiza0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::optional<std::string>& apdu) {
    adaptLegacyCallback("PS_onReturnApduResult:", apduRecord(isSuccess, apdu, std::nullopt), kAtOnce);
}
void C::onZodIdiza0ReturnRuvazExchangeApduResult(const std::optional<std::string>& result) {
    adaptLegacyCallback("PS_onReturnRuvazExchangeApduResult:", withValue(kEmvDevice3_Wrapper_StringData1, result),
                        kAtOnce);
}
void C::onZodIdiza0ReturnRuvazBatchExchangeApduResult(const std::optional<Dictionary>& result) {
    adaptLegacyCallback("PS_onReturnRuvazBatchExchangeApduResult:", withValue(kEmvDevice3_Wrapper_DictData, result),
                        kAtOnce);
}
// The legacy call has no status, so success is inferred from a non-empty PIN block.
void C::onZodIdiza0ReturnEncryptPinResult(const std::optional<std::string>& epb, const std::optional<std::string>& ksn) {
    adaptLegacyCallback("PS_onReturnEncryptPinResult:", encryptionRecord("epb", epb, ksn), kAtOnce);
}
void C::onZodIdiza0ReturnEncryptDataResult(const std::optional<std::string>& encData,
                                           const std::optional<std::string>& ksn) {
    adaptLegacyCallback("PS_onReturnEncryptDataResult:", encryptionRecord("encData", encData, ksn), kAtOnce);
}
// Also the ordinary path for ZodeRer card data, when no card number was asked for.
void C::onZodIdiza0ReturnEmvCardDataResult(const std::optional<std::string>& tlv) {
    adaptLegacyCallback("PS_onReturnEmvCardDataResult:", textAndNotEmpty(tlv), kAtOnce);
}
// Uses the same callback and record shape as the ZodeRer card-number path, so the app sees no
// difference between the two.
void C::onZodIdiza0ReturnEmvCardNumber(const std::optional<std::string>& cardNumber) {
    adaptLegacyCallback("PS_onReturnEmvCardNumber:", textAndNotEmpty(cardNumber), kAtOnce);
}
// The old-protocol handler takes a plain string, so a missing tag value becomes "" here. It is one
// of the few places where "not given" and "empty" are no longer told apart.
void C::onZodIdiza0ReturnReadTerminalSettingResult(int status, const std::optional<std::string>& tagValue) {
    PS_onReturnReadTerminalSettingResult_OldProtocol(status, tagValue.value_or(std::string()));
}
void C::onZodIdiza0ReturnUpdateTerminalSettingResult(int status) {
    adaptLegacyCallback("PS_onReturnUpdateTerminalSettingResult:", withEnum(status), kAtOnce);
}
// From here to the end of this section the CAPK and EMV report answers all go out delayed, so each
// of them is pending for a while and is lost if a reset comes first.
void C::onZodIdiza0ReturnCAPKList(const std::optional<Array>& list) {
    adaptLegacyCallback("PS_onReturnCAPKList:", withValue(kEmvDevice3_Wrapper_ArrayData1, list), kDelayed);
}
// A null reference leaves NSObject out; the callback is still made, and the missing key tells the
// app that no key detail came.
void C::onZodIdiza0ReturnCAPKDetail(const platform::ObjectRef& capk) {
    Dictionary record;
    if (capk) record.set(kEmvDevice3_Wrapper_NSObject, capk);
    adaptLegacyCallback("PS_onReturnCAPKDetail:", std::move(record), kDelayed);
}
void C::onZodIdiza0ReturnCAPKLocation(const std::optional<std::string>& location) {
    adaptLegacyCallback("PS_onReturnCAPKLocation:", withValue(kEmvDevice3_Wrapper_StringData1, location), kDelayed);
}
// Carries only the success flag; the legacy call gives no reason for a failure.
void C::onZodIdiza0ReturnUpdateCAPKResult(bool isSuccess) {
    adaptLegacyCallback("PS_onReturnUpdateCAPKResult:", withBool(isSuccess), kDelayed);
}
// The list arrives as a dictionary, so it travels in DictData and not in ArrayData1 as the CAPK
// list does.
void C::onZodIdiza0ReturnEmvReportList(const std::optional<Dictionary>& list) {
    adaptLegacyCallback("PS_onReturnEmvReportList:", withValue(kEmvDevice3_Wrapper_DictData, list), kDelayed);
}
void C::onZodIdiza0ReturnEmvReport(const std::optional<std::string>& tlv) {
    adaptLegacyCallback("PS_onReturnEmvReport:", withValue(kEmvDevice3_Wrapper_StringData1, tlv), kDelayed);
}

// ================================================================ ZodeRer0

void C::onZodeRer0ReturnDebugMessage(const std::optional<std::string>&) {}
// Where both protocols report an event alike, the ZodeRer adapter just forwards, which keeps the
// record shape in one place. Adapters with a body of their own differ in timing, content or
// destination.
void C::onZodeRer0BatteryLow(int status) { onZodIdiza0BatteryLow(status); }
void C::onZodeRer0Error(int errorType, const std::optional<std::string>& errorMessage) {
    onZodIdiza0Error(errorType, errorMessage);
}

// Decides whether the answer belongs to the update or to the app. The mark is tested and blanked
// in the same dictionary update, so it serves one answer: after "getDeviceInfo_OTA" the first
// answer goes to the update controller and the next one to the app, unless the mark is set again.
void C::onZodeRer0ReturnDeviceInfo(const std::optional<Dictionary>& deviceInfo) {
    bool isForUpdate = false;
    data().updateOutCmdDictionary([&](Dictionary& d) {
        // The flag is captured by reference and read right after the call, so this relies on the
        // update function running the lambda before it returns.
        isForUpdate = d.textOr(kDeviceInfoTypeKey) == "getDeviceInfo_OTA";
        if (isForUpdate) d.set(kDeviceInfoTypeKey, "");
    });
    // A missing mark, or any other value, counts as the app's own request.
    if (!isForUpdate) {
        onZodIdiza0ReturnDeviceInfo(deviceInfo);
        return;
    }
    // The update's own request: never the app's.
    Dictionary response = withValue("deviceInfoDict", deviceInfo);
    // Tells the update controller that this answer is not in TLV command format; the update data
    // handed over by onZodeRer0ReturnOtaResult carries the same entry. Without device information
    // the response holds this entry alone.
    response.set("isTlvCommandFormat", false);
    handToUpdateController(response);
}

// This protocol supplies the card mode itself, so it does not forward to the ZodIdiza0 version
// with its fixed mode.
void C::onZodeRer0WaitingForCard(int mode) { adaptLegacyCallback("PS_onWaitingForCard:", withEnum(mode), kAtOnce); }
void C::onZodeRer0ReturnCheckCardResult(int result, const std::optional<Dictionary>& cardDataDict) {
    onZodIdiza0ReturnCheckCardResult(result, cardDataDict);
}
void C::onZodeRer0ReturnCancelCheckCardResult(bool isSuccess) { onZodIdiza0ReturnCancelCheckCardResult(isSuccess); }
void C::onZodeRer0RequestDisplayText(int text) { onZodIdiza0RequestDisplayText(text); }
void C::onZodeRer0RequestClearDisplay() { onZodIdiza0RequestClearDisplay(); }
void C::onZodeRer0RequestTerminalTime() { onZodIdiza0RequestTerminalTime(); }
void C::onZodeRer0RequestSetAmount() { onZodIdiza0RequestSetAmount(); }
// Amount confirmation has no ZodIdiza0 counterpart here, so this request and its answer below
// build their records directly.
void C::onZodeRer0RequestConfirmAmount() { adaptLegacyCallback("PS_onRequestConfirmAmount:", {}, kAtOnce); }
void C::onZodeRer0ReturnAmountConfirmResult(bool isConfirmed) {
    adaptLegacyCallback("PS_onReturnAmountConfirmResult:", withBool(isConfirmed), kAtOnce);
}

// Completes the legacy amount with the entries it lacks. Without a dictionary nothing is made up:
// the callback goes out with an empty record.
void C::onZodeRer0ReturnAmount(const std::optional<Dictionary>& amountDict) {
    Dictionary record;
    if (amountDict) {
        // The old firmware knows no tips; the exponent follows the currency code.
        Dictionary amount = *amountDict;
        // The currency code may be stored as text or as a number. Text is tried first, and a
        // number is turned into text, so 840 becomes "840". If neither is there, the code stays
        // empty and is still used for the exponent lookup.
        std::string code = amount.textOr("currencyCode");
        if (code.empty())
            if (const auto n = amount.signedInteger("currencyCode")) code = std::to_string(n.value());
        // Both entries are written to the local dictionary whether or not the legacy one already
        // had them, so values it brought under these keys are replaced.
        amount.set("currencyExponent", EmvDevice3_Amount::getNumberOfExponentByCodeString(code));
        amount.set("tipsAmount", "");
        record.set(kEmvDevice3_Wrapper_DictData, std::move(amount));
    }
    adaptLegacyCallback("PS_onReturnAmount:", std::move(record), kAtOnce);
}

// Delayed, so it does not forward to the ZodIdiza0 version, which reports at once. The record is
// the same.
void C::onZodeRer0RequestSelectApplication(const std::optional<Array>& list) {
    adaptLegacyCallback("PS_onRequestSelectApplication:", withValue(kEmvDevice3_Wrapper_ArrayData1, list), kDelayed);
}
// Adds the fixed source Source01 to the request; the ZodIdiza0 version sends no source.
void C::onZodeRer0RequestPinEntry() {
    adaptLegacyCallback("PS_onRequestPinEntry:", withEnum(EmvDevice3_GlobalEnum_PinEntrySource_Source01), kAtOnce);
}
// The outcome is the code in EnumValue1, so no success flag is derived from the PIN block as
// encryptionRecord does. The PIN block and ksn still go out twice, as strings and in DictData,
// which is present but empty when neither was given.
void C::onZodeRer0ReturnPinEntryResult(int result, const std::optional<std::string>& epb,
                                       const std::optional<std::string>& ksn) {
    Dictionary record = withEnum(result);
    setIfGiven(record, kEmvDevice3_Wrapper_StringData1, epb);
    setIfGiven(record, kEmvDevice3_Wrapper_StringData2, ksn);
    record.set(kEmvDevice3_Wrapper_DictData, dataAndKsn("epb", epb, ksn));
    adaptLegacyCallback("PS_onReturnPinEntryResult:", std::move(record), kAtOnce);
}
// Same empty record as the ZodIdiza0 version, but delayed; forwarding would change the timing.
void C::onZodeRer0RequestFinalConfirm() { adaptLegacyCallback("PS_onRequestFinalConfirm:", {}, kDelayed); }
void C::onZodeRer0RequestCheckServerConnectivity() { onZodIdiza0RequestCheckServerConnectivity(); }
void C::onZodeRer0RequestOnlineProcess(const std::optional<std::string>& tlv) { onZodIdiza0RequestOnlineProcess(tlv); }
void C::onZodeRer0ReturnReversalData(const std::optional<std::string>& tlv) { onZodIdiza0ReturnReversalData(tlv); }
void C::onZodeRer0ReturnBatchData(const std::optional<std::string>& tlv) { onZodIdiza0ReturnBatchData(tlv); }
void C::onZodeRer0RequestVerifyID(const std::optional<std::string>& tlv) { onZodIdiza0RequestVerifyID(tlv); }
// The data parameter hides the data() accessor inside this body, which is harmless because it only
// forwards.
void C::onZodeRer0ReturnTransactionResult(int result, const std::optional<Dictionary>& data) {
    onZodIdiza0ReturnTransactionResult(result, data);
}
void C::onZodeRer0Interrupted() { onZodIdiza0Interrupted(); }
void C::onZodeRer0NoDeviceDetected() { onZodIdiza0NoDeviceDetected(); }
void C::onZodeRer0DevicePlugged() { onZodIdiza0DevicePlugged(); }
void C::onZodeRer0DeviceUnplugged() { onZodIdiza0DeviceUnplugged(); }
void C::onZodeRer0ReturnPowerOnIccResult(bool isSuccess, const std::optional<std::string>& ksn,
                                         const std::optional<std::string>& atr, int atrLength) {
    onZodIdiza0ReturnPowerOnIccResult(isSuccess, ksn, atr, atrLength);
}
void C::onZodeRer0ReturnPowerOffIccResult(bool isSuccess) { onZodIdiza0ReturnPowerOffIccResult(isSuccess); }
void C::onZodeRer0ReturnApduResult(bool isSuccess, const std::optional<std::string>& apdu, int apduLength) {
    onZodIdiza0ReturnApduResult(isSuccess, apdu, apduLength);
}
void C::onZodeRer0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::optional<std::string>& apdu) {
    onZodIdiza0ReturnApduResultWithPkcs7Padding(isSuccess, apdu);
}
void C::onZodeRer0ReturnRuvazExchangeApduResult(const std::optional<std::string>& result) {
    onZodIdiza0ReturnRuvazExchangeApduResult(result);
}
void C::onZodeRer0ReturnRuvazBatchExchangeApduResult(const std::optional<Dictionary>& result) {
    onZodIdiza0ReturnRuvazBatchExchangeApduResult(result);
}
void C::onZodeRer0SessionInitialized() { adaptLegacyCallback("PS_onSessionInitialized:", {}, kDelayed); }
// The legacy dictionary is used as the whole record and is not wrapped in DictData, so its own
// keys are what the receiver sees. A missing one becomes an empty record. The session key and key
// exchange results below work the same way.
void C::onZodeRer0SessionError(const std::optional<Dictionary>& sessionError) {
    adaptLegacyCallback("PS_onSessionError:", sessionError.value_or(Dictionary{}), kDelayed);
}
void C::onZodeRer0ReturnEncryptDataResult(const std::optional<std::string>& encData,
                                          const std::optional<std::string>& ksn) {
    onZodIdiza0ReturnEncryptDataResult(encData, ksn);
}

// The same legacy answer serves two requests, and the flag in the outgoing command dictionary
// tells them apart. A missing flag counts as false, so the full TLV goes to the app by default.
void C::onZodeRer0ReturnEmvCardDataResult(const std::optional<std::string>& tlv) {
    if (!data().outCmdDictionary().boolean(kIsGetEmvCardNumberKey).valueOr(false)) {
        onZodIdiza0ReturnEmvCardDataResult(tlv);
        return;
    }
    // A card-number request, answered once: the PAN of C4 without its one
    // padding F.
    data().updateOutCmdDictionary([](Dictionary& d) { d.set(kIsGetEmvCardNumberKey, false); });
    // A missing TLV is decoded as an empty string, and a missing C4 gives empty text. Both end as
    // a card-number callback with false, so the request still gets its answer.
    std::string number = CH3_TlvCodec::convertTlvHexStringToDict(tlv.value_or(std::string())).textOr(kPanTag);
    // Drops a single trailing F: "12345F" becomes "12345", while "12345" stays as it is. The size
    // test leaves a lone "F" untouched and also guards back(), which must not be called on an
    // empty string.
    if (number.size() > 1 && number.back() == 'F') number.pop_back();
    // The number is always given here, so StringData1 is present even when it is empty, and the
    // flag tells whether there is a number.
    adaptLegacyCallback("PS_onReturnEmvCardNumber:", textAndNotEmpty(number), kAtOnce);
}

void C::onZodeRer0ReturnReadTerminalSettingResult(int status, const std::optional<std::string>& tagValue) {
    onZodIdiza0ReturnReadTerminalSettingResult(status, tagValue);
}
void C::onZodeRer0ReturnUpdateTerminalSettingResult(int status) { onZodIdiza0ReturnUpdateTerminalSettingResult(status); }
// The CAPK and EMV report forwards take their delay from the ZodIdiza0 adapters.
void C::onZodeRer0ReturnCAPKList(const std::optional<Array>& list) { onZodIdiza0ReturnCAPKList(list); }
void C::onZodeRer0ReturnCAPKDetail(const platform::ObjectRef& capk) { onZodIdiza0ReturnCAPKDetail(capk); }
void C::onZodeRer0ReturnCAPKLocation(const std::optional<std::string>& location) {
    onZodIdiza0ReturnCAPKLocation(location);
}
void C::onZodeRer0ReturnUpdateCAPKResult(bool isSuccess) { onZodIdiza0ReturnUpdateCAPKResult(isSuccess); }
void C::onZodeRer0ReturnEmvReportList(const std::optional<Dictionary>& list) { onZodIdiza0ReturnEmvReportList(list); }
void C::onZodeRer0ReturnEmvReport(const std::optional<std::string>& tlv) { onZodIdiza0ReturnEmvReport(tlv); }
// No ZodIdiza0 counterpart to forward to. The dictionary becomes the record itself, delayed, and a
// missing one becomes an empty record rather than no callback.
void C::onZodeRer0ReturnInjectSessionKeyResult(const std::optional<Dictionary>& result) {
    adaptLegacyCallback("PS_onReturnInjectSessionKeyResult:", result.value_or(Dictionary{}), kDelayed);
}
void C::onZodeRer0ReturnKeyExchangeResult(const std::optional<Dictionary>& result) {
    adaptLegacyCallback("PS_onReturnKeyExchangeResult:", result.value_or(Dictionary{}), kDelayed);
}

// ---------------------------------------------------------------- links

void C::onZodeRer0BTv2Connected() { adaptLegacyCallback("PS_onBTv2Connected:", {}, kAtOnce); }
// Reported on every refresh with the list as received; without a list the record is empty.
void C::onZodeRer0BTv4DeviceListRefresh(const std::optional<Array>& devices) {
    adaptLegacyCallback("PS_onBTv4DeviceListRefresh:", withValue(kEmvDevice3_Wrapper_ArrayData1, devices), kAtOnce);
}
// Of the two overloads only the one with an argument reports, so a controller that calls both
// causes one callback, not two.
void C::onZodeRer0BTv4Connected() {}
void C::onZodeRer0BTv4Connected(const Value&) {
    Dictionary record;
    // The argument is ignored and the connected peripheral is asked of the channel, which must
    // exist at this point. If the channel names none, the connection is still reported, without
    // NSObject.
    if (auto peripheral = channel()->getConnectedPeripheral()) record.set(kEmvDevice3_Wrapper_NSObject, peripheral);
    adaptLegacyCallback("PS_onBTv4Connected:", std::move(record), kDelayed);
}
// Goes straight to the controller's own disconnect handler with an empty record and the name of
// this operation, and not through the funnel like the other link events.
void C::onZodeRer0BTv4Disconnected() { PS_onBTv4Disconnected({}, true, "onZodeRer0BTv4Disconnected"); }
void C::onZodeRer0BTv4ScanTimeout() { adaptLegacyCallback("PS_onBTv4ScanTimeout:", {}, kAtOnce); }
void C::onZodeRer0BTv4ConnectTimeout() { adaptLegacyCallback("PS_onBTv4ConnectTimeout:", {}, kAtOnce); }
void C::onZodeRer0RequestEnableBluetoothInSettings() {
    adaptLegacyCallback("PS_onRequestEnableBluetoothInSettings:", {}, kAtOnce);
}
void C::onZodeRer0UsbConnected() { adaptLegacyCallback("PS_onUsbConnected:", {}, kAtOnce); }

// ---------------------------------------------------------------- amount entry, phone number, update

void C::onZodeRer0ReturnEnableInputAmountResult(bool isSuccess) {
    adaptLegacyCallback("PS_onReturnEnableInputAmountResult:", withBool(isSuccess), kAtOnce);
}
void C::onZodeRer0ReturnDisableInputAmountResult(bool isSuccess) {
    adaptLegacyCallback("PS_onReturnDisableInputAmountResult:", withBool(isSuccess), kAtOnce);
}
// The result code is always present and the number only when given, so the receiver should look at
// the code first.
void C::onZodeRer0ReturnPhoneNumber(int result, const std::optional<std::string>& phoneNumber) {
    Dictionary record = withEnum(result);
    setIfGiven(record, kEmvDevice3_Wrapper_StringData1, phoneNumber);
    adaptLegacyCallback("PS_onReturnPhoneNumber:", std::move(record), kAtOnce);
}

// Update answers go to the update controller only; the app gets no callback from here. An empty
// but given byte block is still handed over, and only nullopt is dropped.
void C::onZodeRer0ReturnOtaResult(const std::optional<platform::Bytes>& bytes) {
    if (!bytes) return;  // nothing to hand over
    handToUpdateController(Dictionary{{"otaData_ZR0", *bytes}, {"isTlvCommandFormat", false}});
}

}  // namespace trovix
