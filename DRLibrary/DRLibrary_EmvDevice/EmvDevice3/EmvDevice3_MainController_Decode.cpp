// EmvDevice3_MainController: the reader message decoder. Every payload
// command the reader sends and the frame intake has checked arrives here:
// its ID is named from the command table, a fixed sequence of common steps
// runs (guards, TLV parsing, the stop-NFC wait, timer stop and Idle, the
// automatic acknowledgement, duplicate suppression, the generic error-status
// tag) and the message goes by name to the handler of its reply family.
// Runs on the thread that delivered the frame; reports go out 0.12 s later
// on that thread's queue, errors through TriggerCallback_onError at once.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"

#include <algorithm>
#include <cstdlib>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_MainController;
using F = C::ReplyFamily;

namespace {

// Both names are compared as text with pendingCommandName(), so they must be spelled exactly as
// the command is named when it is sent. kInit lets step 3 tell a lost Init from a stray message,
// and kStopNfc switches on step 8.
constexpr const char* kInit = "HostCmd_Init_0x50";
constexpr const char* kStopNfc = "HostCmd_NFC_New_stopNfcDetection_0x8262";

// Compares the whole text, case included. An empty name matches nothing in the lists used below.
bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// DF822D codes 1 to 82; error type 50 unless given.
struct ErrorStatusRow {
    // Held in decimal here, while the reader sends it as hex text: DF822D "4A" is the row with
    // code 74.
    int code;
    const char* text;
    // Goes out unchanged as "errorType" and so reaches the application as the enum value of the
    // error report.
    int type;
};

// Built once, on the first call, and shared from then on. Codes 75 and 76 have no row, so
// decodeErrorStatus_DF822D reports them with its default text. Only 73, 74 and 82 carry a type
// other than 50. Keep the codes unique: the lookup does not stop at the first match, so of two
// rows with one code the later would win.
const std::vector<ErrorStatusRow>& errorStatusTable() {
    static const std::vector<ErrorStatusRow> table{
        {1, "No Encrypted Method", 50}, {2, "No Initial Vector", 50}, {3, "No Raw Data", 50},
        {4, "No Key Index", 50}, {5, "No Random Number", 50}, {6, "No Encrypted Key", 50},
        {7, "Encrypted Key Wrong Length", 50}, {8, "Padding and Encryption Algorithm not Match", 50},
        {9, "Encrypted Key Wrong KCV", 50}, {10, "Initial Vector Wrong Length", 50},
        {11, "Working Key Wrong Length", 50}, {12, "Random Number Wrong Length", 50}, {13, "No order ID", 50},
        {14, "Order ID Wrong Length", 50}, {15, "Unknown Input Error", 50},
        {16, "Encrypted Data Key Wrong Length", 50}, {17, "Encrypted PIN Key Wrong Length", 50},
        {18, "Encrypted MAC Key Wrong Length", 50}, {19, "Encrypted Data Key Wrong KCV", 50},
        {20, "Encrypted PIN Key Wrong KCV", 50}, {21, "Encrypted MAC Key Wrong KCV", 50},
        {22, "No Encrypted Data Key", 50}, {23, "No Encrypted PIN Key", 50}, {24, "No Encrypted MAC Key", 50},
        {25, "No Check Card Mode", 50}, {26, "PIN Block Wrong Length", 50}, {27, "PAN Wrong Length", 50},
        {28, "PIN entry cannot be enabled. Please check the PAN is in swipe card data before calling startPinEntry.",
         50},
        {29, "startPinEntry has to be called within 1s after onReturnCheckCardResult.", 50},
        {30, "Command Disabled", 50}, {31, "Card Scheme Not Match", 50}, {32, "Raw Data Wrong Length", 50},
        {33, "Integrity Check Failed", 50}, {34, "I/O Error", 50}, {35, "Protocol Error", 50},
        {36, "No NFC Tag Card Detected", 50}, {37, "Unknown NFC Tag Type", 50}, {38, "Access Denied", 50},
        {39, "Packet Buffer Overflow", 50}, {40, "End of File", 50}, {41, "Out of Memory", 50},
        {42, "Function Not Support", 50}, {43, "MIFARE Authentication Error", 50}, {44, "No CAPK Location", 50},
        {45, "CAPK Location >= 50", 50}, {46, "No CAPK RID", 50}, {47, "CAPK RID Length != 5", 50},
        {48, "No CAPK Index", 50}, {49, "CAPK Index = 0", 50}, {50, "No CAPK Exponent", 50},
        {51, "Invalid CAPK Exponent", 50}, {52, "No CAPK Size", 50}, {53, "CAPK Size = 0", 50},
        {54, "No CAPK Modulus", 50}, {55, "CAPK Size not match Modulus", 50}, {56, "CAPK Modulus > 248 bytes", 50},
        {57, "No CAPK Checksum", 50}, {58, "CAPK Checksum Length != 20", 50}, {59, "CAPK Checksum Not Match", 50},
        {60, "No LED Index", 50}, {61, "Invalid LED Index", 50}, {62, "No LED Mode", 50},
        {63, "Invalid LED Mode", 50}, {64, "No LED Control Duration", 50}, {65, "Invalid LED Control Duration", 50},
        {66, "No ON interval for flashing LED", 50}, {67, "Invalid ON interval for flashing LED", 50},
        {68, "No OFF interval for flashing LED", 50}, {69, "Invalid OFF interval for flashing LED", 50},
        {70, "LED Control Duration not match the flashing ON-OFF Interval.", 50},
        {71, "No LED settings specifed", 50}, {72, "Input amount", 50},
        {73, "Invalid function in current connection mode", 74},
        {74, "Cannot start a new transaction within 30s of the last transaction.", 65},
        {77, "Invalid VAS mode", 50}, {78, "Invalid VAS merchant URL", 50},
        {79, "Hardware cannot support swipe and tap at the same time.", 50}, {80, "Invalid amount input type", 50},
        {81, "Invalid QR code data", 50}, {82, "Unknown error", 61},
    };
    return table;
}

// A hex number of up to 8 digits; nullopt for anything else.
std::optional<long> hexNumber(const std::string& text) {
    // The empty text has to be refused here: strtol reads it as 0 and stops at the terminator,
    // which the test below would take for a valid number.
    if (text.empty() || text.size() > 8) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 16);
    // The whole text must have been used up. "1G" stops at the G and is refused rather than read
    // as 1.
    if (!end || *end != '\0') return std::nullopt;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- tables

const std::vector<std::pair<const char*, const char*>>& C::automaticAckTable() {
    // Left is the name of a received message, right the acknowledgement that step 10 sends for it;
    // a message without a row gets none. The ID in the right-hand name is the received ID plus
    // 0x8001, so 0x0102 is answered with 0x8103. The firmware debug message 0x012C is the
    // exception: its row names 0x8009, the ID also used for display texts. When a new reader
    // request needs an acknowledgement, add it here as well as in dispatchTable().
    static const std::vector<std::pair<const char*, const char*>> table{
        {"DeviceCmd_RequestDisplayText_0x0008", "HostAck_RequestDisplayTextAck_0x8009"},
        {"DeviceCmd_DeviceRequestCard_0x023E", "HostAck_DeviceRequestCard_0x823F"},
        {"DeviceResult_GetEmvCardData_0x0230", "HostAck_GetEmvCardData_0x8231"},
        {"DeviceResult_GetEmvCardBalance_0x0276", "HostAck_GetEmvCardBalance_0x8277"},
        {"DeviceResult_GetEmvTransactionLog_0x027A", "HostAck_GetEmvTransactionLog_0x827B"},
        {"DeviceResult_GetEmvLoadLog_0x027E", "HostAck_GetEmvLoadLog_0x827F"},
        {"DeviceResult_GetPhoneNumber_0x023C", "HostAck_GetPhoneNumber_0x823D"},
        {"DeviceResult_ReturnCheckCardResult_0x0102", "HostAck_ReturnCheckCardResult_0x8103"},
        {"DeviceCmd_RequestSetAmount_0x0240", "HostAck_RequestSetAmount_0x8241"},
        {"DeviceCmd_ReturnAmountResult_0x0204", "HostAck_ReturnAmountResult_0x8205"},
        {"DeviceCmd_ReturnAmountConfirmResult_0x0208", "HostAck_ReturnAmountConfirmResult_0x8209"},
        {"DeviceCmd_RequestTerminalTime_0x0110", "HostAck_RequestTerminalTime_0x8111"},
        {"DeviceCmd_RequestSelectApplication_0x020A", "HostAck_RequestSelectApplication_0x820B"},
        {"DeviceCmd_RequestPinEntry_0x0212", "HostAck_RequestPinEntry_0x8213"},
        {"DeviceResult_ReturnPinEntryResult_0x0106", "HostAck_ReturnPinEntryResult_0x8107"},
        {"DeviceResult_ReturnPinEntryResult_0x0210", "HostAck_ReturnPinEntryResult_0x8211"},
        {"DeviceCmd_RequestVerifyID_0x0232", "HostAck_RequestVerifyID_0x8233"},
        {"DeviceCmd_RequestFinalConfirm_0x0228", "HostAck_RequestFinalConfirm_0x8229"},
        {"DeviceCmd_LargeEmvData_0x0248", "HostAck_LargeEmvData_0x8249"},
        {"DeviceCmd_ReturnTransactionResult_0x0226", "HostAck_ReturnTransactionResult_0x8227"},
        {"DeviceCmd_DeviceRequestPrintData_0x010A", "HostAck_DeviceRequestPrintData_0x810B"},
        {"DeviceCmd_PrintResult_0x010C", "HostAck_PrintResult_0x810D"},
        {"DeviceCmd_PrintDataEnd_0x0118", "HostAck_PrintDataEnd_0x8119"},
        {"DeviceResult_EncryptData_0x0112", "HostAck_EncryptData_0x8113"},
        {"DeviceCmd_RequestPanConfirm_0x004C", "HostAck_RequestPanConfirm_0x804D"},
        {"DeviceCmd_RequestPanConfirmResult_0x004E", "HostAck_RequestPanConfirmResult_0x804F"},
        {"DeviceCmd_NFC_New_nfcDetectCardResult_0x0266", "HostAck_NFC_New_nfcDetectCardResult_0x8267"},
        {"DeviceCmd_NFC_onReturnVASResult_0x0128", "HostAck_NFC_onReturnVASResult_0x8129"},
        {"DeviceCmd_onRequestStartEmv_0x012A", "HostAck_onRequestStartEmv_0x812B"},
        {"DeviceResult_FirmwareReturnDebugMessage_0x012C", "HostAck_FirmwareReturnDebugMessage_0x8009"},
        {"DeviceCmd_onPowerButtonPressed_0x030A", "HostAck_onPowerButtonPressed_0x830B"},
        {"DeviceCmd_onDeviceReset_0x030C", "HostAck_onDeviceReset_0x830D"},
        {"DeviceCmd_onPowerDown_0x030E", "HostAck_onPowerDown_0x830F"},
        {"DeviceCmd_onEnterStandbyMode_0x0314", "HostAck_onEnterStandbyMode_0x8315"},
        {"DeviceCmd_DeviceRequestForceDisconnect_0x0310", "HostAck_DeviceRequestForceDisconnect_0x8311"},
        {"DeviceCmd_onReturnAccountSelectionResult_0x0132", "HostAck_onReturnAccountSelectionResult_0x8133"},
        {"DeviceCmd_onReturnDisplayPromptResult_0x0136", "HostAck_onReturnDisplayPromptResult_0x8137"},
    };
    return table;
}

// Gives the reply family for each message name, with a last field that marks messages which end
// after the common steps. The key is the name and not the ID, because 0x0271 and 0x0273 each stand
// for four different settings answers that only the pending command can tell apart.
const std::vector<C::DispatchRow>& C::dispatchTable() {
    // The rows for the debug message, the forced disconnect and the Init result are never used to
    // reach a handler, since steps 13 to 15 return before the search. The order of rows has no
    // effect while the names are unique.
    static const std::vector<DispatchRow> table{
        // Handled by the common steps.
        {"DeviceResult_FirmwareReturnDebugMessage_0x012C", F::CommonPath, false},
        {"DeviceResult_ForceDisconnectBT_0x002B", F::CommonPath, false},
        // Card check, card data and cancel.
        {"DeviceAck_EnableCheckCardModeAck_0x0101", F::CardCheck, false},
        {"DeviceResult_ReturnCheckCardResult_0x0102", F::CardCheck, false},
        {"DeviceCmd_DeviceRequestCard_0x023E", F::CardCheck, false},
        {"DeviceResult_GenericCancel_0x0011", F::CardCheck, false},
        {"DeviceAck_GetEmvCardData_0x022F", F::CardCheck, true},
        {"DeviceResult_GetEmvCardData_0x0230", F::CardCheck, false},
        {"DeviceAck_GetEmvCardBalance_0x0275", F::CardCheck, true},
        {"DeviceResult_GetEmvCardBalance_0x0276", F::CardCheck, false},
        {"DeviceAck_GetEmvTransactionLog_0x0279", F::CardCheck, true},
        {"DeviceResult_GetEmvTransactionLog_0x027A", F::CardCheck, false},
        {"DeviceAck_GetEmvLoadLog_0x027D", F::CardCheck, true},
        {"DeviceResult_GetEmvLoadLog_0x027E", F::CardCheck, false},
        {"DeviceAck_GetPhoneNumber_0x023B", F::CardCheck, true},
        {"DeviceResult_GetPhoneNumber_0x023C", F::CardCheck, false},
        {"DeviceResult_GetKsn_0x0239", F::CardCheck, false},
        // EMV transaction dialogue.
        {"DeviceAck_StartEmv_0x0201", F::EmvDialogue, false},
        {"DeviceCmd_onRequestStartEmv_0x012A", F::EmvDialogue, false},
        {"DeviceCmd_RequestSetAmount_0x0240", F::EmvDialogue, false},
        {"DeviceAck_SetAmount_0x0207", F::EmvDialogue, false},
        {"DeviceAck_EnableAmountMode_0x0203", F::EmvDialogue, false},
        {"DeviceCmd_ReturnAmountResult_0x0204", F::EmvDialogue, false},
        {"DeviceCmd_ReturnAmountConfirmResult_0x0208", F::EmvDialogue, false},
        {"DeviceCmd_RequestTerminalTime_0x0110", F::EmvDialogue, false},
        {"DeviceAck_sendTerminalTime_0x0115", F::EmvDialogue, true},
        {"DeviceCmd_RequestSelectApplication_0x020A", F::EmvDialogue, false},
        {"DeviceAck_SelectApplication_0x020D", F::EmvDialogue, true},
        {"DeviceCmd_RequestPinEntry_0x0212", F::EmvDialogue, false},
        {"DeviceAck_StartPinEntry_0x0105", F::EmvDialogue, false},
        {"DeviceAck_sendPinEntryResult_0x0215", F::EmvDialogue, true},
        {"DeviceResult_ReturnPinEntryResult_0x0106", F::EmvDialogue, false},
        {"DeviceResult_ReturnPinEntryResult_0x0210", F::EmvDialogue, false},
        {"DeviceCmd_RequestVerifyID_0x0232", F::EmvDialogue, false},
        {"DeviceAck_VerifyID_0x022D", F::EmvDialogue, true},
        {"DeviceCmd_RequestFinalConfirm_0x0228", F::EmvDialogue, false},
        {"DeviceAck_finalConfirm_0x022B", F::EmvDialogue, true},
        {"DeviceCmd_LargeEmvData_0x0248", F::EmvDialogue, false},
        {"DeviceAck_sendOnlineProcessResult_0x0219", F::EmvDialogue, true},
        {"DeviceCmd_ReturnTransactionResult_0x0226", F::EmvDialogue, false},
        {"DeviceCmd_RequestDisplayText_0x0008", F::EmvDialogue, false},
        {"DeviceCmd_RequestPanConfirm_0x004C", F::EmvDialogue, false},
        {"DeviceCmd_RequestPanConfirmResult_0x004E", F::EmvDialogue, false},
        {"DeviceResult_onReturnEnableAccountSelectionResult_0x0131", F::EmvDialogue, false},
        {"DeviceCmd_onReturnAccountSelectionResult_0x0132", F::EmvDialogue, false},
        {"DeviceAck_DisplayPrompt_0x0135", F::EmvDialogue, false},
        {"DeviceCmd_onReturnDisplayPromptResult_0x0136", F::EmvDialogue, false},
        // Reader identity, power and link.
        {"DeviceResult_Init_0x5001", F::Identity, false},
        {"DeviceResult_GetDeviceInfo_0x0001", F::Identity, false},
        {"DeviceResult_Echo_0x000F", F::Identity, true},
        {"DeviceResult_OldFW_onPowerDown_0x0010", F::Identity, true},
        {"DeviceCmd_onPowerButtonPressed_0x030A", F::Identity, false},
        {"DeviceCmd_onDeviceReset_0x030C", F::Identity, false},
        {"DeviceCmd_onPowerDown_0x030E", F::Identity, false},
        {"DeviceCmd_onEnterStandbyMode_0x0314", F::Identity, false},
        {"DeviceCmd_DeviceRequestForceDisconnect_0x0310", F::Identity, false},
        {"DeviceAck_powerDown_0x0005", F::Identity, true},
        {"DeviceAck_enterStandbyMode_0x0313", F::Identity, true},
        {"DeviceAck_HostRequestEnableBluetooth_0x0033", F::Identity, false},
        {"DeviceResult_OTA_GenericCmd_0x0301", F::Identity, false},
        // Keys, encryption and integrity.
        {"DeviceResult_KeyExchange_0x0035", F::Keys, false},
        {"DeviceResult_InjectKey_0x0037", F::Keys, false},
        {"DeviceResult_DisableInjectMK_0x0041", F::Keys, false},
        {"DeviceResult_InjectMasterKeyWithEncMkAndKcv_0x0045", F::Keys, false},
        {"DeviceResult_InjectSessionKeyWithThreeEncKey_0x0047", F::Keys, false},
        {"DeviceResult_InjectSessionKey_0x0307", F::Keys, false},
        {"DeviceResult_InjectMasterKey_SetTSK_0x0C33", F::Keys, false},
        {"DeviceResult_InjectMasterKey_SetTKEK_0x0C37", F::Keys, false},
        {"DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B", F::Keys, false},
        {"DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F", F::Keys, false},
        {"DeviceResult_IntegrityCheck_0x0051", F::Keys, false},
        {"DeviceResult_EncryptPin_0x0237", F::Keys, false},
        {"DeviceAck_EncryptData_0x010F", F::Keys, true},
        {"DeviceResult_EncryptData_0x0112", F::Keys, false},
        // Terminal settings, CAPK and EMV reports.
        {"DeviceResult_ReadTerminalSetting_Generic_0x0271", F::Settings, false},
        {"DeviceResult_ReadGprsSetting_0x0271", F::Settings, false},
        {"DeviceResult_ReadWiFiSetting_0x0271", F::Settings, false},
        {"DeviceResult_ReadAID_0x0271", F::Settings, false},
        {"DeviceResult_UpdateTerminalSetting_Generic_0x0273", F::Settings, false},
        {"DeviceResult_UpdateGprsSetting_0x0273", F::Settings, false},
        {"DeviceResult_UpdateWiFiSetting_0x0273", F::Settings, false},
        {"DeviceResult_UpdateAID_0x0273", F::Settings, false},
        {"DeviceResult_CAPK_getCAPKList_0x0281", F::Settings, false},
        {"DeviceResult_CAPK_getCAPKDetail_0x0283", F::Settings, false},
        {"DeviceResult_CAPK_findCAPKLocation_0x0285", F::Settings, false},
        {"DeviceResult_CAPK_updateCAPK_0x0287", F::Settings, false},
        {"DeviceResult_CAPK_getEmvReportList_0x0289", F::Settings, false},
        {"DeviceResult_CAPK_getEmvReport_0x028B", F::Settings, false},
        // Printer, NFC, VAS, APDU and LED.
        {"DeviceAck_StartPrintMode_0x0109", F::PrinterNfc, false},
        {"DeviceCmd_DeviceRequestPrintData_0x010A", F::PrinterNfc, false},
        {"DeviceAck_SendPrintData_0x0117", F::PrinterNfc, true},
        {"DeviceCmd_PrintResult_0x010C", F::PrinterNfc, false},
        {"DeviceCmd_PrintDataEnd_0x0118", F::PrinterNfc, false},
        {"DeviceAck_NFC_New_startNfcDetection_0x0261", F::PrinterNfc, true},
        {"DeviceAck_NFC_New_stopNfcDetection_0x0263", F::PrinterNfc, true},
        {"DeviceCmd_NFC_New_nfcDetectCardResult_0x0266", F::PrinterNfc, false},
        {"DeviceResult_NFC_New_nfcDataExchange_0x0265", F::PrinterNfc, false},
        {"DeviceCmd_NFC_onReturnVASResult_0x0128", F::PrinterNfc, false},
        {"DeviceResult_APDU_PowerOnIcc_0x0251", F::PrinterNfc, false},
        {"DeviceResult_APDU_PowerOffIcc_0x0253", F::PrinterNfc, false},
        {"DeviceResult_APDU_ExchangeCommand_0x0255", F::PrinterNfc, false},
        {"DeviceResult_ruvazExchangeApdu_0x0235", F::PrinterNfc, false},
        {"DeviceResult_onReturnControlLEDResult_0x0317", F::PrinterNfc, false},
        // No handler.
        {"DeviceCmd_RequestClearDisplay_0x0006", F::NoHandler, false},
    };
    return table;
}

// ---------------------------------------------------------------- helpers

bool C::isLastTransactionCommand(const Dictionary& tlvDict) {
    // Only the exact text "01" counts. A message without the tag, or with another value, leaves
    // the transaction open.
    const auto v = tlvDict.text("DF8221");
    return v && v.value() == "01";
}

// The sense is the reverse of a usual flag: "00" is true, and everything else, "01" and the empty
// text included, is false.
bool C::getBoolTagValue_DF35_DE(const std::string& value) { return value == "00"; }

// Turns the status tag into "errorType" and "errorMessage". The value is read as hex and looked up
// in decimal: "4A" is 74, which gives type 65 and a message that starts with "Error Code 74 -
// Cannot start a new transaction". The additional info, when it can be read, adds the expected key
// and KCV lengths to the text whatever the code is.
Dictionary C::decodeErrorStatus_DF822D(const std::string& value, const std::optional<std::string>& additionalInfo) {
    // A value that is not a hex number becomes 0. No row has that code, so the result is "Error
    // Code 0 - Unknown error" with the Unknown type.
    const long code = hexNumber(value).value_or(0);
    std::string text = "Unknown error";
    int type = EmvDevice3_GlobalEnum_ErrorType_Unknown;
    for (const ErrorStatusRow& row : errorStatusTable())
        if (row.code == code) {
            text = row.text;
            type = row.type;
        }
    std::string suffix;
    // Two hex digits of key length, then two of KCV length; further digits are ignored. "1003"
    // gives 16 and 3. If either pair does not parse, the message goes out without the lengths.
    if (additionalInfo && additionalInfo->size() >= 4) {
        const auto keyLength = hexNumber(additionalInfo->substr(0, 2));
        const auto kcvLength = hexNumber(additionalInfo->substr(2, 2));
        if (keyLength && kcvLength) {
            // Some table texts already end in a full stop, such as code 28, and must not get a
            // second one. Code 7 with "1003" reads "Error Code 7 - Encrypted Key Wrong Length.
            // (Expected key length is 16 byte. Expected KCV length is 3 byte.)".
            const bool endsWithStop = !text.empty() && text.back() == '.';
            suffix = std::string(endsWithStop ? "" : ".") + " (Expected key length is " + std::to_string(*keyLength) +
                     " byte. Expected KCV length is " + std::to_string(*kcvLength) + " byte.)";
        }
    }
    return Dictionary{{"errorType", type},
                      {"errorMessage", "Error Code " + std::to_string(code) + " - " + text + suffix}};
}

// ---------------------------------------------------------------- the common path

void C::decodeTlvCommandFormat(Dictionary received) {
    // 1. The message and the pending command.
    data().setReceivedInvalidCommandCounter(0);
    // Four hex digits as text, such as "0271". A record without an ID gives the empty text, which
    // step 6 shows as "UKN".
    const std::string commandID = received.textOr("apiCommandID");
    // Read where it lies: `received` is this call's own record.
    const Value* dataValue = received.get("apiCommandData");
    // Points into `received`, so that record must not be changed or moved before the last use of
    // commandData in step 17. A missing payload, or one that is not bytes, is treated as an empty
    // payload and not as an error.
    const Bytes* heldData = dataValue ? dataValue->ifBytes() : nullptr;
    static const Bytes kNoData;
    const Bytes& commandData = heldData ? *heldData : kNoData;
    // Both marks come from the frame intake. A missing mark counts as false, so a message is
    // handled when in doubt and not dropped as a copy in step 11.
    const bool isEqualToPrevious = received.boolean("isEqualToPreviousChannelData").valueOr(false);
    const bool isResendFromFw = received.boolean("isResendFromFw").valueOr(false);
    // Taken before step 9, which may close the operation, so steps 3, 4 and 8 judge the message by
    // the command that was pending when it arrived.
    const std::string pending = pendingCommandName();

    // 2. The name, recorded.
    const std::string name = getCommandNameByCommandID(commandID);
    // Recorded ahead of the guards, so the history also holds messages that are dropped further
    // down, and an unknown one as an empty name.
    data().setCurrReceivedCmdName(name);
    data().addCommandHistory_Received(name);

    // An answer shared by several settings commands while none of them is
    // pending cannot be told apart: logged and dropped.
    if (name.empty() && (commandID == "0271" || commandID == "0273")) {
        // Without this early return the empty name would reach step 6, which resets the controller
        // and tells the application that its API is too old, although the ID itself is known.
        printDebugMessage("Received 0x" + commandID + " without a matching pending command (" + pending +
                          "), dropped");
        return;
    }

    // 3. Nothing but the Init result before the reader is identified.
    if (isUnknownProduct() && name != "DeviceResult_Init_0x5001") {
        // If Init is pending, the reader is asked again, since some other message came in place of
        // its result. With any other pending command, or none, the message is only logged. Both
        // ways end before step 10, so an unidentified reader gets no acknowledgement.
        if (pending == kInit) {
            printDebugMessage("💎 *** Hit a rare case, Resend 0x50 after received " + name + " ***");
            init0x50(false, "After received unexpected command");
        } else {
            printDebugMessage("Received command in unknown mode");
        }
        return;
    }

    // 4. A one-way link with nothing pending takes only display texts.
    auto& modes = EmvDevice3_CommModeController::sharedController();
    // In the two Bluetooth modes the reader may speak first, so a message needs no pending command
    // there. This test stands before the one for unknown commands: on the other links an unknown
    // ID with nothing pending is dropped quietly and raises no onError.
    if (name != "DeviceCmd_RequestDisplayText_0x0008" && !modes.isBTv2Mode() && !modes.isBTv4Mode() &&
        pending.empty()) {
        printDebugMessage("Received " + name + " with no pending command, dropped");
        return;
    }

    // 5. The callback record of this message.
    Dictionary record;

    // 6. Unknown command.
    if (name.empty()) {
        printDebugMessage("⛔️Unknown command");
        // The reset comes before the report because onError is raised at once, inside this call: a
        // command sent from that callback could otherwise be wiped by a reset that follows it. The
        // return skips step 10, so an unknown message is not acknowledged.
        ResetTimerAndResetTempData();
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                                "API receive unknown command, maybe API is too old to support new firmware command, "
                                "please try to update API. (" +
                                    (commandID.empty() ? std::string("UKN") : commandID) + ")");
        return;
    }

    // 7. The TLV items; what does not parse yields what the parser gives.
    const Dictionary tlv = channel()->convertTlvDataToDict(commandData);

    // 8. While a stop-NFC command waits for its acknowledgement.
    if (pending == kStopNfc) {
        // The awaited acknowledgement clears the flag and goes on. A detection result that crossed
        // the stop command also goes on, so that step 10 can acknowledge it with 0x8267. Any other
        // message, while the flag is still set, makes the stop command go out again and is itself
        // given up: the return skips its acknowledgement and its handler. Once the flag is clear,
        // messages pass here untouched.
        if (name == "DeviceAck_NFC_New_stopNfcDetection_0x0263") {
            data().setIsWaitingStopNfcDetectionAck(false);
        } else if (name == "DeviceCmd_NFC_New_nfcDetectCardResult_0x0266") {
            printDebugMessage("🚫Not 0x0263, Send 0x8267 ack and wait stopNfc resend");
        } else if (data().isWaitingStopNfcDetectionAck()) {
            printDebugMessage("🚫Not 0x0263, Resend stopNfc command");
            sendCommandWithIsResendFlag(true, true, true, "");
            return;
        }
    }

    // 9. The wait for the pending command's answer ends, when this is the
    // answer: a notice or request of the reader's own while a command waits
    // leaves the wait, its deadline and the busy state as they are.
    const OperationStep step = name == "DeviceResult_OldFW_onPowerDown_0x0010" ? OperationStep::Unrelated
                                                                               : operationStepFor(name, tlv);
    // NoOperation and Ends both stop the timers and go to Idle, and Ends also closes the open
    // operation. Accepted and Record keep the operation open and the state busy. The last three
    // touch nothing. `step` is worked out once, before anything is closed, and is used again after
    // the acknowledgement; asking operationStepFor again there could give another verdict, because
    // the operation may have ended in between.
    switch (step) {
    case OperationStep::NoOperation:
        stopTimerInAllThread();
        updateControllerState("decodeTlvCommandFormat", kState_Idle);
        break;
    case OperationStep::Ends:
        stopTimerInAllThread();
        endOperation(true);
        updateControllerState("decodeTlvCommandFormat", kState_Idle);
        break;
    case OperationStep::Accepted:
    case OperationStep::Record:
        // Taken by the reader: no resend, the wait on the cardholder (or for
        // the next record) has a deadline of its own.
        stopTimerInAllThread();
        // The step is passed on because the wait after an accepted command and the wait for a next
        // record are told apart by it. Idle is not set here: the command is taken but not
        // finished.
        renewOperationDeadline(step);
        break;
    case OperationStep::Unrelated:
    case OperationStep::Stale:
    case OperationStep::Foreign: break;
    }

    // 10. Automatic acknowledgement, before any handling.
    if (!isWaiting0x50Result()) {
        // Runs for messages that are dropped just below as well. A late, foreign or repeated
        // message has still arrived, and a reader left without its acknowledgement may send it
        // again. While Init waits for its result nothing is acknowledged; step 16 then starts Init
        // again. At most one acknowledgement goes out for a message.
        for (const auto& [acknowledged, ack] : automaticAckTable())
            if (name == acknowledged) {
                generateResponseAckWithAckName(ack);
                break;
            }
    }

    // An answer nobody waits for any more, or another command's, is
    // acknowledged (above) and goes no further.
    if (step == OperationStep::Stale || step == OperationStep::Foreign) {
        // Unrelated is deliberately not among these cases: a notice or request of the reader's own
        // goes on to its handler even while a command is waiting.
        printDebugMessage(std::string(step == OperationStep::Stale ? "Answer to an ended command"
                                                                   : "Answer to another command") +
                          " (" + name + ", pending " + openOperationName() + "), dropped");
        return;
    }

    // 11. A resent copy of the previous message is taken once.
    if (name != "DeviceResult_FirmwareReturnDebugMessage_0x012C" && isEqualToPrevious && isResendFromFw) {
        // Both marks are needed. Equal data alone may be a real second event, such as the same key
        // pressed twice, and a resend whose first copy never arrived must still be handled. The
        // copy has already been acknowledged in step 10, which is what the reader was waiting for.
        // The firmware's debug messages are exempt, so repeated ones are reported each time.
        printDebugMessage("🍕 Duplicate command 0x" + commandID);
        return;
    }

    // 12. The generic error status.
    if (!isOneOf(name, {"DeviceResult_EncryptPin_0x0237", "DeviceResult_EncryptData_0x0112",
                        "DeviceCmd_NFC_New_nfcDetectCardResult_0x0266", "DeviceResult_NFC_New_nfcDataExchange_0x0265",
                        "DeviceCmd_NFC_onReturnVASResult_0x0128", "DeviceResult_onReturnControlLEDResult_0x0317"})) {
        // The tag's presence decides, whatever its value. Any message that carries it ends here as
        // an error report and never reaches its family. The six names above are excepted and go on
        // with the tag still in `tlv`, so their handlers have to look at DF822D themselves.
        if (auto status = tlv.text("DF822D")) {
            const Dictionary decoded = decodeErrorStatus_DF822D(status.value(), tlv.text("DF827C").optional());
            // 61 stands in only if the decoded type cannot be read as a number. It is the same
            // type that the table gives to code 82.
            record.set(kEmvDevice3_Wrapper_EnumValue1, decoded.signedInteger("errorType").valueOr(61));
            record.set(kEmvDevice3_Wrapper_StringData1, decoded.textOr("errorMessage"));
            // The record is moved into the delayed post and must not be used after it. The same
            // holds for each exit below: one message fills one record and hands it on once.
            postCallbackWithDelay("PS_onError:", std::move(record));
            return;
        }
    }

    // 13. The firmware's debug message.
    if (name == "DeviceResult_FirmwareReturnDebugMessage_0x012C") {
        // The tag carries the text as hex digits. Without the tag the report still goes out, with
        // an empty text. Because this step stands before step 16, a debug message during the Init
        // wait does not start Init again.
        const auto text = tlv.text("DF8369");
        record.set(kEmvDevice3_Wrapper_StringData1,
                   text ? channel()->hexStringToAscii(text.value()) : std::string());
        postCallbackWithDelay("PS_onReturnFirmwareDebugMessage:", std::move(record));
        return;
    }

    // 14. The reader's answer to a forced disconnect.
    if (name == "DeviceResult_ForceDisconnectBT_0x002B") {
        // Ends without a callback posted from here, and before the Init checks, so the disconnect
        // also takes effect while Init is waiting.
        disconnectBTv4AndResetState("decodeTlvCommandFormat");
        return;
    }

    // 15. The Init result.
    if (name == "DeviceResult_Init_0x5001") {
        // Must stand before step 16, which would otherwise answer the awaited result with yet
        // another Init.
        handleReply_InitResult(tlv, std::move(record));
        return;
    }

    // 16. Anything else while Init waits for its result.
    if (isWaiting0x50Result()) {
        // Reached when the reader is already identified but an Init is running again; step 3
        // covers the reader that is not yet identified. The message is lost: it was not
        // acknowledged in step 10 and it gets no handler. Error statuses, debug messages and the
        // forced disconnect have left before this point.
        init0x50(false, "⚠️ After received valid TLV command but not init result");
        return;
    }

    // 17. Dispatch by name.
    const auto& rows = dispatchTable();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const DispatchRow& r) { return name == r.name; });
    // A name missing from the table and a row marked as ignored end the same way: the common steps
    // have run and nothing is reported. A new command that is known by ID but has no row here is
    // therefore silent.
    if (row == rows.end() || row->isIgnored) return;
    if (isOneOf(name, {"DeviceResult_ReturnCheckCardResult_0x0102", "DeviceCmd_LargeEmvData_0x0248",
                       "DeviceCmd_ReturnTransactionResult_0x0226"}) &&
        isLastTransactionCommand(tlv)) {
        // Only these three messages can close a transaction with DF8221; the tag is not looked at
        // in others. The clean-up runs before the handler, so the handler has to work from `tlv`
        // and `record` and not from transaction data kept in the controller.
        printDebugMessage("isLastTransactionCommand == YES");
        // The transaction is over, and so is a command still waiting.
        abandonOpenOperation(kResetReason);
        // The open operation is given up before the data is reset. The preset amount is cleared
        // separately below, because the next start-EMV would otherwise add this transaction's
        // amount to its payload.
        ResetTimerAndResetTempData_WithoutCancelPerformSelector();
        data().clearPresetAmountData();
    }
    // The switch names each family and has no default, so a compiler that checks enum switches can
    // point out a family added without a case. The record is moved into the one branch that runs.
    switch (row->family) {
    case F::CardCheck: handleReply_CardCheck(name, tlv, std::move(record)); break;
    case F::EmvDialogue: handleReply_EmvDialogue(name, tlv, std::move(record)); break;
    case F::Identity: handleReply_Identity(name, tlv, std::move(record)); break;
    // This family is handed the raw payload next to the parsed items, as a parameter.
    case F::Keys: handleReply_Keys(name, tlv, commandData, std::move(record)); break;
    case F::Settings:
        // The CAPK and report answers are read from the payload as it came.
        replyPayloadHex_ = platform::hexFromBytes(commandData);
        handleReply_Settings(name, tlv, std::move(record));
        break;
    case F::PrinterNfc: handleReply_PrinterNfc(name, tlv, std::move(record)); break;
    case F::CommonPath:
    case F::NoHandler: break;
    }
}

// ---------------------------------------------------------------- reply families (seams)

// Each family's handler is built with its family; until then its messages end
// after the common steps (acknowledged, timers stopped, state Idle). The card
// family is in _CardReplies.cpp, the EMV dialogue in _EmvReplies.cpp, identity
// and Init in _Identity.cpp, settings, CAPK and reports in _SettingsReply.cpp,
// keys and encryption in _KeysReply.cpp, the printer family in _PrinterReplies.cpp.

}  // namespace trovix
