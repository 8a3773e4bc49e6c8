// ZAZezovaController: the dispatch table, one constant row per callback name
// (or group of names that behave alike): the delegate operations in call
// order with the record entries their arguments come from, what the row does
// beyond one delivery, its conversion rule and its debug line. Debug lines
// never carry card data, TLV data, card numbers, PIN blocks, keys or network
// settings; record values in them pass through the redaction helper.
#include "DRLibrary/Wrapper/ZAZezovaController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/Wrapper/ZAZezovaEnumConversion.h"

namespace trovix {

using platform::Dictionary;
using platform::Value;
using C = ZAZezovaController;
using Op = ZAZezovaControllerDelegate::Operation;
using S = ZAZezovaController::ArgumentSource;
using K = ZAZezovaController::RowKind;
using R = ZAZezovaController::Conversion;
using At = ZAZezovaController::DebugAt;
using Ctx = ZAZezovaController::DebugContext;
using E = ZAZezovaEnumConversion;

namespace {

// Uses the same getter as Source::Flag, so the logged flag cannot differ from the one delivered.
bool flag(const Ctx& c) { return EmvDevice3_MainController::getDictData_BoolValue(c.record); }
// One of two spellings of the same flag. The row's debug line decides between YES/NO here and 1/0
// in d01, so exchanging them changes the log text but not the delivery.
std::string yn(const Ctx& c) { return flag(c) ? "YES" : "NO"; }
// The numeric spelling, used for the 1/0 lines such as isConfirm, isReprint and isSuccess01.
std::string d01(const Ctx& c) { return flag(c) ? "1" : "0"; }
// Returns the text as read from the record. The debug lines that use it wrap it in C::describe,
// and a new one has to do the same before the text goes into a log line.
std::string text1(const Ctx& c) {
    return EmvDevice3_MainController::getDictData_StringData(c.record, kEmvDevice3_Wrapper_StringData1);
}
// Reads the entry that Source::Int delivers. It goes into the line without C::describe because it
// can only be a number: a channel status, a print index or an account type.
std::string intValue(const Ctx& c) {
    return std::to_string(EmvDevice3_MainController::getDictData_IntValue(c.record, kEmvDevice3_Wrapper_IntValue1));
}
// Builds the logged value through argumentValue, the route the delegate's argument takes. The log
// therefore shows the value after its treatment, for example an error text with the prefixes
// already replaced. Do not use it for sources that carry card data or keys; such rows log the
// flag, the result or the header alone.
std::string arg(const Ctx& c, S source) { return C::describe(C::argumentValue(source, c.name, c.record, c.converted)); }
// Read directly from the record under its own key and not through an argument source, because it
// appears in the connect lines only and is not passed to the delegate.
std::string firmwareVersion(const Ctx& c) { return C::describe(c.record.textOr("firmwareVersion")); }

// "<header> - isSuccess: YES": the flag only.
std::string flagOnly(const Ctx& c) { return c.header() + " - isSuccess: " + yn(c); }
// For results without sensitive data, where the flag is all there is to report: the integrity
// check and the update and removal of a CAPK.
std::string isSuccess01(const Ctx& c) { return c.header() + " - isSuccess: " + d01(c); }
// Gives the same text as flagOnly but serves rows whose delegate call carries just the flag.
// flagOnly marks rows that also deliver data which must stay out of the log, so the two names tell
// a maintainer whether adding detail to a line is allowed.
std::string isSuccessYN(const Ctx& c) { return c.header() + " - isSuccess: " + yn(c); }
// Shows the converted dictionary, so it fits only rows with a conversion rule; with R::None the
// dictionary in the context is empty. It serves the terminal setting and AID rows. The WiFi and
// GPRS rows also convert, but use flagOnly because their settings must not be logged.
std::string dataLine(const Ctx& c) { return c.header() + " - data: " + C::describe(c.converted); }

// A row reads: names, calls with argument sources, kind, conversion, moment of the debug line,
// wording of the line. Shorter rows take the defaults of DispatchRow. Names are written as
// callbackNameOf leaves them, without "PS_" or a colon. The source order of a call must match the
// indexes in invoke. Posted deliveries hold references to rows, so the table has to stay constant.
const std::vector<C::DispatchRow> kTable = {
    // ---- Device, power and errors
    {{"onBatteryLow"}, {{Op::onBatteryLow_, {S::Enum}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - batteryStatus: " + E::getBatteryStatusString(c.enumValue()); }},
    {{"onError"}, {{Op::onError_errorMessage_, {S::Enum, S::ErrorText}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) {
         // The error type is logged by name, and the message goes through the same ErrorText
         // treatment as the delegate's, so a log line can be compared directly with what the
         // application received.
         return c.header() + " - errorType: " + E::getErrorTypeString(c.enumValue()) +
                ", errorMessage: " + arg(c, S::ErrorText);
     }},
    {{"onPowerButtonPressed"}, {{Op::onPowerButtonPressed, {}}}},
    {{"onDeviceReset"}, {{Op::onDeviceReset, {}}}},
    {{"onPowerDown"}, {{Op::onPowerDown, {}}}},
    {{"onEnterStandbyMode"}, {{Op::onEnterStandbyMode, {}}}},
    {{"onReturnControlLEDResult"}, {{Op::onReturnControlLEDResult_errorMessage_, {S::Flag, S::RawText1}}}, K::Deliver,
     R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - isSuccess: " + yn(c) + ", errorMessage: " + arg(c, S::RawText1); }},
    {{"onReturnDeviceHere"}, {{Op::onDeviceHere_, {S::Flag}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - isHere: " + yn(c); }},
    {{"onReturnFirmwareDebugMessage"}, {{Op::onReturnFirmwareDebugMessage_, {S::Text1}}}, K::Deliver, R::None,
     At::Delivery, [](const Ctx& c) { return c.header() + " - message: " + C::describe(text1(c)); }},
    {{"onReturnChannelStatus"}, {}, K::LogOnly, R::None, At::Delivery,
     [](const Ctx& c) { return c.header("DEROV Log") + " - Status: " + intValue(c); }},

    // ---- Audio jack
    {{"onAudioPlugged"}, {{Op::onAudioDevicePlugged, {}}}, K::Deliver, R::None, At::Dispatch,
     [](const Ctx& c) { return c.header("onAudioDevicePlugged"); }},
    {{"onAudioUnplugged"}, {{Op::onAudioDeviceUnplugged, {}}}, K::Deliver, R::None, At::Dispatch,
     [](const Ctx& c) { return c.header("onAudioDeviceUnplugged"); }},
    {{"onAudioInterrupted"}, {{Op::onAudioInterrupted, {}}}},
    {{"onAudioNoDeviceDetected"}, {{Op::onNoAudioDeviceDetected, {}}}, K::Deliver, R::None, At::Dispatch,
     [](const Ctx& c) { return c.header("onNoAudioDeviceDetected"); }},

    // ---- Bluetooth and USB
    {{"onBTScanStopped"}, {{Op::onBTScanStopped, {}}}},
    {{"onBTScanTimeout", "onBTv2ScanTimeout", "onBTv4ScanTimeout"}, {{Op::onBTScanTimeout, {}}}},
    // With signal strengths the first call alone and no debug line, without them the second.
    {{"onBTDeviceListRefresh"},
     {{Op::onBTReturnScanResults_rssi_, {S::Array1, S::Array2}}, {Op::onBTReturnScanResults_, {S::Array1}}},
     K::DeviceList, R::None, At::Delivery,
     [](const Ctx& c) {
         // dispatch posts just one of the two calls, and deliver puts that call's operation into
         // the context, so this test tells which form was chosen. The form with signal strengths
         // gives an empty string.
         if (c.operation != Op::onBTReturnScanResults_) return std::string();
         // The header is given the delegate's method name, because the callback is called
         // onBTDeviceListRefresh and would otherwise appear under a name the application does not
         // know.
         return c.header("onBTReturnScanResults") + " - foundDevices: " + arg(c, S::Array1);
     }},
    {{"onBTv2DeviceListRefresh", "onBTv4DeviceListRefresh"}, {{Op::onBTReturnScanResults_, {S::Array1}}}},
    {{"onBTConnected"}, {{Op::onBTConnected_, {S::Object}}}, K::ArmThenDeliver, R::None, At::Delivery,
     [](const Ctx& c) {
         // Written when the delivery runs, by which time dispatch has already armed the disconnect
         // gate. The controller version comes from the library itself and needs no describe,
         // whereas the device and the firmware version come from the record and go through it.
         return c.header() + " - device: " + arg(c, S::Object) + ", ZAZezovaControllerVersion: " +
                C::getApiVersion() + ", firmwareVersion: " + firmwareVersion(c);
     }},
    {{"onBTv2Connected"}, {{Op::onBTConnected_, {S::Object}}}},
    {{"onBTv4Connected"}, {{Op::onBTConnected_, {S::Object}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - device: " + arg(c, S::Object) + ", firmwareVersion: " + firmwareVersion(c); }},
    {{"onBTDisconnected"}, {{Op::onBTDisconnected, {}}}, K::Disconnect, R::None, At::Delivery},
    {{"onBTv2Disconnected", "onBTv4Disconnected"}, {{Op::onBTDisconnected, {}}}, K::Disconnect},
    {{"onBTv4ConnectTimeout"}, {{Op::onBTConnectTimeout, {}}}},
    {{"onRequestEnableBluetoothInSettings"}, {{Op::onRequestEnableBluetoothInSettings, {}}}},
    {{"onUsbConnected"}, {{Op::onUsbConnected, {}}}},
    {{"onUsbDisconnected"}, {{Op::onUsbDisconnected, {}}}},

    // ---- Session, keys and device information
    {{"onSessionInitialized"}, {{Op::onSessionInitialized, {}}}},
    {{"onSessionReset"}, {{Op::onSessionReset, {}}}},
    {{"onSessionError"}, {{Op::onSessionError_errorMessage_, {S::Enum, S::Text1}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) {
         // The session error is logged as its number after conversion to the local enum, not by
         // name: a converted value of 2 reads "sessionError: 2". The message is text from the
         // record and is described first.
         return c.header() + " - sessionError: " + std::to_string(static_cast<int>(c.enumValue())) +
                ", errorMessage: " + C::describe(text1(c));
     }},
    {{"onReturnInjectSessionKeyResult"},
     {{Op::onReturnInjectSessionKeyResult_, {S::Flag}},
      {Op::onReturnInjectSessionKeyResult_message_, {S::Flag, S::ResultText}},
      {Op::onReturnInjectSessionKeyResult_data_, {S::Flag, S::Dict}}},
     K::Deliver, R::None, At::Delivery, flagOnly},
    {{"onReturnInjectMasterKeyResult"}, {{Op::onReturnInjectMasterKeyResult_data_, {S::Flag, S::Dict}}}, K::Deliver,
     R::None, At::Dispatch, flagOnly},
    {{"onReturnDisableInjectMasterKeyResult"}, {{Op::onReturnDisableInjectMasterKeyResult_data_, {S::Flag, S::Dict}}}},
    {{"onReturnKeyExchangeResult"}, {{Op::onReturnKeyExchangeResult_data_, {S::Flag, S::Dict}}}, K::Deliver, R::None,
     At::Delivery, flagOnly},
    {{"onReturnIntegrityCheckResult"}, {{Op::onReturnIntegrityCheckResult_, {S::Flag}}}, K::Deliver, R::None,
     At::Delivery, isSuccess01},
    {{"onReturnDeviceInfo"}, {{Op::onReturnDeviceInfo_, {S::Dict}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - deviceInfo: " + arg(c, S::Dict); }},
    {{"onReturnKsn"}, {{Op::onReturnKsn_, {S::Dict}}}},

    // ---- Transaction flow
    {{"onRequestTerminalTime"}, {{Op::onRequestTerminalTime, {}}}},
    {{"onRequestSetAmount"}, {{Op::onRequestSetAmount, {}}}},
    {{"onRequestSelectApplication"}, {{Op::onRequestSelectApplication_, {S::Array1}}}, K::Deliver, R::None,
     At::Delivery, [](const Ctx& c) { return c.header() + " - applicationArray: " + arg(c, S::Array1); }},
    {{"onReturnAmountConfirmResult"}, {{Op::onReturnAmountConfirmResult_, {S::Flag}}}, K::Deliver, R::None,
     At::Delivery, [](const Ctx& c) { return c.header() + " - isConfirm: " + d01(c); }},
    {{"onWaitingForCard"}, {{Op::onWaitingForCard_, {S::WaitingCardMode}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) {
         // Goes through the argument source instead of c.enumValue(), because only the source
         // knows the rule that a record without an enum value means swipe or insert. With
         // enumValue() the log could name a different mode from the one delivered.
         const Value mode = C::argumentValue(S::WaitingCardMode, c.name, c.record, c.converted);
         // The source returns a number on both of its paths; the 0 is just the fallback that
         // unwrapping the optional asks for.
         return c.header() + " - checkCardMode: " +
                E::getCheckCardModeString(static_cast<unsigned>(mode.toSigned().value_or(0)));
     }},
    {{"onRequestFinalConfirm"}, {{Op::onRequestFinalConfirm, {}}}},
    {{"onRequestCheckServerConnectivity"}, {}, K::ServerConnectivity},
    // EMV data: the header alone.
    {{"onRequestOnlineProcess"}, {{Op::onRequestOnlineProcess_, {S::Text1}}}, K::Deliver, R::None, At::Delivery},
    {{"onReturnBatchData"}, {{Op::onReturnBatchData_, {S::Text1}}}, K::Deliver, R::None, At::Delivery},
    {{"onReturnReversalData"}, {{Op::onReturnReversalData_, {S::Text1}}}, K::Deliver, R::None, At::Delivery},
    {{"onReturnTransactionResult"}, {{Op::onReturnTransactionResult_, {S::Enum}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - transactionResult: " + E::getTransactionResultString(c.enumValue()); }},
    {{"onRequestDisplayText"}, {{Op::onRequestDisplayText_, {S::Enum}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - DisplayText: " + E::getDisplayTextString(c.enumValue()); }},
    {{"onRequestClearDisplayText"}, {{Op::onRequestClearDisplay, {}}}},
    {{"onReturnEnableInputAmountResult"}, {{Op::onReturnEnableInputAmountResult_, {S::Flag}}}, K::Deliver, R::None,
     At::Dispatch, isSuccessYN},
    {{"onReturnDisableInputAmountResult"}, {{Op::onReturnDisableInputAmountResult_, {S::Flag}}}, K::Deliver, R::None,
     At::Dispatch, isSuccessYN},
    // Two deliveries; each writes its line only when the delegate answers.
    {{"onReturnAmount"},
     {{Op::onReturnAmount_currencyCode_, {S::Text1, S::Text2}}, {Op::onReturnAmount_, {S::RawDict}}},
     K::Amount, R::None, At::Delivery,
     [](const Ctx& c) {
         // An Amount row is posted once for each call and logs only after the delegate is found to
         // answer it, so the operation here is the one about to be called. A delegate that answers
         // both forms causes two lines, first this one with amount and currency code, then the
         // dictionary.
         if (c.operation == Op::onReturnAmount_currencyCode_)
             return c.header() + " - amount: " + arg(c, S::Text1) + ", currencyCode: " + arg(c, S::Text2);
         // RawDict keeps a missing dictionary as an empty Value, in line with the nullopt that the
         // delegate gets in that case.
         return c.header() + " - returnDictionary: " + arg(c, S::RawDict);
     }},
    {{"onRequestPinEntry"},
     {{Op::onRequestPinEntry, {}}, {Op::onRequestPinEntry_, {S::Enum}}}},
    {{"onReturnPinEntryResult"},
     {{Op::onReturnPinEntryResult_data_, {S::Enum, S::Dict}},
      {Op::onReturnPinEntryResult_epb_ksn_, {S::Enum, S::Text1, S::Text2}}},
     K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - pinEntryResult: " + std::to_string(static_cast<int>(c.enumValue())); }},
    {{"onReturnCancelCheckCardResult"}, {{Op::onReturnCancelCheckCardResult_, {S::Flag}}}},
    {{"onReturnCheckCardResult"}, {{Op::onReturnCheckCardResult_cardData_, {S::Enum, S::Dict}}}, K::Deliver, R::None,
     At::Delivery,
     [](const Ctx& c) { return c.header() + " - result: " + E::getCheckCardResultString(c.enumValue()); }},
    {{"onReturnMagStripeCardNumber"}, {{Op::onReturnMagStripeCardNumber_cardNumber_, {S::Enum, S::Text1}}}},
    {{"onReturnEmvCardDataResult"}, {{Op::onReturnEmvCardDataResult_tlv_, {S::Flag, S::Text1}}}, K::Deliver, R::None,
     At::Delivery, flagOnly},
    {{"onReturnEmvCardNumber"}, {{Op::onReturnEmvCardNumber_cardNumber_, {S::Flag, S::Text1}}}, K::Deliver, R::None,
     At::Delivery, flagOnly},
    {{"onRequestVerifyID"}, {{Op::onRequestVerifyID_, {S::Text1}}}},
    {{"onReturnEmvCardBalance"}, {{Op::onReturnEmvCardBalance_, {S::Text1}}}},
    {{"onReturnEmvTransactionLog"}, {{Op::onReturnEmvTransactionLog_, {S::Array1}}}},
    {{"onReturnEmvLoadLog"}, {{Op::onReturnEmvLoadLog_, {S::Array1}}}},
    {{"onReturnPhoneNumber"}, {{Op::onReturnPhoneNumber_phoneNumber_, {S::Enum, S::Text1}}}},
    {{"onRequestPanConfirm"}, {{Op::onRequestPanConfirm, {}}}},
    {{"onReturnPanConfirmResult"}, {{Op::onReturnPanConfirmResult_, {S::Flag}}}},

    // ---- Card operations
    {{"onReturnEncryptPinResult"}, {{Op::onReturnEncryptPinResult_data_, {S::Flag, S::Dict}}}, K::Deliver, R::None,
     At::Delivery, flagOnly},
    {{"onReturnEncryptDataResult"}, {{Op::onReturnEncryptDataResult_data_, {S::Flag, S::Dict}}}, K::Deliver, R::None,
     At::Delivery, flagOnly},
    {{"onReturnPowerOnIccResult"}, {{Op::onReturnPowerOnIccResult_ksn_atr_atrLength_, {S::Flag, S::Text1, S::Text2, S::Int}}}},
    {{"onReturnPowerOffIccResult"}, {{Op::onReturnPowerOffIccResult_, {S::Flag}}}},
    {{"onReturnApduResult"}, {{Op::onReturnApduResult_data_, {S::Flag, S::RawDict}}}},
    {{"onReturnRuvazExchangeApduResult"}, {{Op::onReturnRuvazExchangeApduResult_, {S::Text1}}}},
    {{"onReturnRuvazBatchExchangeApduResult"}, {{Op::onReturnRuvazBatchExchangeApduResult_, {S::Dict}}}},
    {{"onReturnNfcDetectCardResult"}, {{Op::onReturnNfcDetectCardResult_data_, {S::Enum, S::Dict}}}, K::Deliver,
     R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - result: " + E::getNfcDetectCardResultString(c.enumValue()); }},
    {{"onReturnNfcDataExchangeResult"}, {{Op::onReturnNfcDataExchangeResult_data_, {S::Flag, S::Dict}}}, K::Deliver,
     R::None, At::Delivery, flagOnly},
    // The VAS data may identify the cardholder: the result only.
    {{"onReturnVASResult"}, {{Op::onReturnVASResult_data_, {S::Enum, S::Dict}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - result: " + E::getVASResultString(c.enumValue()); }},
    {{"onRequestStartEmv"}, {{Op::onRequestStartEmv, {}}}, K::Deliver, R::None, At::Delivery},
    {{"onReturnEnableBluetoothByAudioResult"}, {{Op::onReturnEnableBluetoothByAudioResult_, {S::Flag}}}},

    // ---- Configuration
    {{"onReturnReadTerminalSettingResult"}, {{Op::onReturnReadTerminalSettingResult_, {S::ConvertedDict}}}, K::Deliver,
     R::RuleB, At::Delivery, dataLine},
    {{"onReturnUpdateTerminalSettingResult"}, {{Op::onReturnUpdateTerminalSettingResult_, {S::Enum}}}, K::Deliver,
     R::None, At::Delivery,
     [](const Ctx& c) {
         // The reply to an update is a single status taken from the record's enum value. It needs
         // no conversion rule, unlike the read reply in the row before, whose dictionary holds one
         // entry for each setting.
         return c.header() + " - TerminalSettingStatus: " + E::getTerminalSettingStatusString(c.enumValue());
     }},
    {{"onReturnReadAIDResult"}, {{Op::onReturnReadAIDResult_, {S::ConvertedDict}}}, K::Deliver, R::RuleB, At::Delivery,
     dataLine},
    {{"onReturnUpdateAIDResult"}, {{Op::onReturnUpdateAIDResult_, {S::ConvertedDict}}}, K::Deliver, R::RuleA,
     At::Delivery, dataLine},
    {{"onReturnReadWiFiSettingsResult"}, {{Op::onReturnReadWiFiSettingsResult_data_, {S::Flag, S::ConvertedDict}}},
     K::Deliver, R::RuleA, At::Delivery, flagOnly},
    {{"onReturnUpdateWiFiSettingsResult"}, {{Op::onReturnUpdateWiFiSettingsResult_data_, {S::Flag, S::ConvertedDict}}},
     K::Deliver, R::RuleA, At::Delivery, flagOnly},
    {{"onReturnReadGprsSettingsResult"}, {{Op::onReturnReadGprsSettingsResult_data_, {S::Flag, S::ConvertedDict}}},
     K::Deliver, R::RuleA, At::Delivery, flagOnly},
    {{"onReturnUpdateGprsSettingsResult"}, {{Op::onReturnUpdateGprsSettingsResult_data_, {S::Flag, S::ConvertedDict}}},
     K::Deliver, R::RuleA, At::Delivery, flagOnly},
    {{"onReturnCAPKList"}, {{Op::onReturnCAPKList_, {S::Array1}}}},
    {{"onReturnCAPKDetail"}, {{Op::onReturnCAPKDetail_, {S::Object}}}},
    {{"onReturnCAPKLocation"}, {{Op::onReturnCAPKLocation_, {S::Text1}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - location: " + C::describe(text1(c)); }},
    {{"onReturnUpdateCAPKResult"}, {{Op::onReturnUpdateCAPKResult_, {S::Flag}}}, K::Deliver, R::None, At::Delivery,
     isSuccess01},
    {{"onReturnRemoveCAPKResult"}, {{Op::onReturnRemoveCAPKResult_, {S::Flag}}}, K::Deliver, R::None, At::Delivery,
     isSuccess01},
    {{"onReturnEmvReportList"}, {{Op::onReturnEmvReportList_, {S::Dict}}}},
    {{"onReturnEmvReport"}, {{Op::onReturnEmvReport_, {S::Text1}}}},

    // ---- Printing, account selection, prompts and echo
    {{"onRequestPrintData"}, {{Op::onRequestPrintData_isReprint_, {S::Int, S::Flag}}}, K::Deliver, R::None,
     At::Delivery, [](const Ctx& c) { return c.header() + " - index: " + intValue(c) + ", isReprint: " + d01(c); }},
    {{"onWaitingReprintOrPrintNext"}, {{Op::onWaitingReprintOrPrintNext, {}}}},
    {{"onReturnPrintResult"}, {{Op::onReturnPrintResult_, {S::Enum}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) { return c.header() + " - PrintResult: " + E::getPrintResultString(c.enumValue()); }},
    {{"onPrintDataEnd"}, {{Op::onPrintDataEnd, {}}}},
    {{"onPrintDataCancelled"}, {{Op::onPrintCancelled, {}}}},
    {{"onReturnEnableAccountSelectionResult"}, {{Op::onReturnEnableAccountSelectionResult_, {S::Flag}}}, K::Deliver,
     R::None, At::Delivery, isSuccessYN},
    {{"onReturnDisableAccountSelectionResult"}, {{Op::onReturnDisableAccountSelectionResult_, {S::Flag}}}, K::Deliver,
     R::None, At::Delivery, isSuccessYN},
    {{"onReturnAccountSelectionResult"},
     {{Op::onReturnAccountSelectionResult_selectedAccountType_, {S::Enum, S::Int}}}, K::Deliver, R::None, At::Delivery,
     [](const Ctx& c) {
         // The result is converted to the local enum and logged by name, while the account type is
         // passed on and logged as the plain integer of the record, without conversion.
         return c.header() + " - result: " + E::getAccountSelectionResultString(c.enumValue()) +
                ", selectedAccountType: " + intValue(c);
     }},
    {{"onDeviceDisplayingPrompt"}, {{Op::onDeviceDisplayingPrompt, {}}}},
    {{"onRequestKeypadResponse"}, {{Op::onRequestKeypadResponse, {}}}},
    {{"onReturnDisplayPromptResult"}, {{Op::onReturnDisplayPromptResult_, {S::Enum}}}, K::Deliver, R::None,
     At::Delivery,
     [](const Ctx& c) { return c.header() + " - result: " + E::getDisplayPromptResultString(c.enumValue()); }},
    {{"onReturnEchoResult"}, {{Op::onReturnEchoResult_, {S::RawText1}}}, K::Echo},
};

}  // namespace

// Hands out the constant table by reference, so pointers to its rows stay valid while the program
// runs. The table is built during static initialisation; code that runs in the static initialisers
// of another source file must not rely on it being ready.
const std::vector<C::DispatchRow>& C::dispatchTable() { return kTable; }

// Compares exactly and with case, against the shortened form of the name. Several names can lead
// to one row: "onBTScanTimeout", "onBTv2ScanTimeout" and "onBTv4ScanTimeout" all return the same
// pointer. The row belongs to the table and must not be freed.
const C::DispatchRow* C::dispatchRow(const std::string& callbackName) {
    // An empty name comes from a record without a callback name, so there is nothing to search
    // for.
    if (callbackName.empty()) return nullptr;
    // The first match wins. If a name were entered in two rows, the later one would not be
    // reached, so an additional delegate call for a known callback belongs in the calls of its
    // existing row and not in a row of its own.
    for (const DispatchRow& row : kTable)
        for (const char* name : row.names)
            if (callbackName == name) return &row;
    // Null is an ordinary result and not an error: dispatch logs the header of the unknown
    // callback and then leaves it. A new callback of the protocol controller thus stays without
    // effect until a row names it.
    return nullptr;
}

}  // namespace trovix
