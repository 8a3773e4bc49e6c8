// Device feature commands: phone-number entry, printing (print mode and the
// print data in 512-byte blocks), amount entry on the keypad, contactless
// detection with VAS merchant data and data exchange, account selection and
// the LEDs; and the printer command data the app builds receipts from.
// Runs on the caller's thread.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_CAPK/VASMerchantConfig.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"

#include <cstdio>
#include <functional>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Checks the app's feature requests and encodes them as tag-length-value payloads for the reader.
// A typical command first passes isAllowToSendCommand, then branches on the protocol format,
// validates its input and ends in sendHostCommand; bad input leaves before anything is sent.
// Commands that were held back can be run again by name through performFeatureOperationByName,
// with their arguments packed in a dictionary. Printing keeps its mode and its data blocks in
// shared state, so those are stored before the command goes out. The printer builders at the end
// only return bytes and send nothing.
constexpr const char* kPhoneNumber = "HostCmd_GetPhoneNumber_0x823A";
constexpr const char* kCancel = "HostCmd_GenericCancel_0x8010";
constexpr const char* kStartPrint = "HostCmd_StartPrintMode_0x8108";
constexpr const char* kSendPrintData = "HostCmd_SendPrintData_0x8116";
constexpr const char* kEnableAmount = "HostCmd_EnableAmountMode_0x8202";
constexpr const char* kStartNfc = "HostCmd_NFC_New_startNfcDetection_0x8260";
constexpr const char* kStopNfc = "HostCmd_NFC_New_stopNfcDetection_0x8262";
constexpr const char* kNfcExchange = "HostCmd_NFC_New_nfcDataExchange_0x8264";
constexpr const char* kEnableAccount = "HostCmd_enableAccountSelection_0x8130";
// Ends in the same number as the generic cancel but has a name of its own, which is what the
// permission check and the sender receive for this request.
constexpr const char* kDisableAccount = "HostCmd_disableAccountSelection_0x8010";
constexpr const char* kControlLED = "HostCmd_controlLED_0x8316";
constexpr const char* kNotSupported = "Device not support this function";
constexpr const char* kPrintBlocksKey = "Printer_xByteDataStringArray";

// The block size and block count together set the limit in sendPrintData: 512 times 256 is 131072
// bytes.
constexpr std::size_t kPrintBlockBytes = 512;
// Block numbers travel as one byte.
constexpr std::size_t kMaxPrintBlocks = 256;
constexpr int kMaxVasMerchantConfigs = 10;
constexpr int kLedCount = 10;

// Values compared with getApiCoreFormat. Most commands here are encoded only for the current
// format; the other two are either forwarded to the legacy code or refused with an error,
// depending on the command.
constexpr int kZodIdizaFormat = 1;
constexpr int kZodeRerFormat = 3;
constexpr int kCurrentFormat = 10;

std::string commandID(const char* name) { return EmvDevice3_FormatProtocol::sharedInstance().commandID(name); }

// A number as the fewest big-endian bytes that hold it ("00" for 0).
std::string minimalHex(unsigned long long value) {
    // The body runs once even for 0, which gives "00" instead of empty text. For 258 the low byte
    // 02 goes in first, then 01 is placed before it, giving "0102".
    Bytes bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    return platform::hexFromBytes(bytes);
}

// Two digits at all times: 5 gives "05" and 255 gives "FF". Only the low eight bits are kept, so
// callers check the range first where a larger value is possible.
std::string hexByte(long long value) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(value & 0xFF));
    return buffer;
}

// Four digits, high byte first: 500 gives "01F4". Only the low sixteen bits are kept.
std::string twoBytes(long long value) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(value & 0xFFFF));
    return buffer;
}

std::string asciiHex(const std::string& text) { return platform::hexFromBytes(Bytes(text.begin(), text.end())); }

std::optional<long long> wholeNumber(const Value* v) {
    // A boolean is refused before the numeric conversions, so true cannot pass as 1. A missing
    // value gives the same empty answer, which lets callers pass the result of a lookup directly.
    if (!v || v->ifBool()) return std::nullopt;
    if (const auto s = v->toSigned()) return *s;
    // Fractions are cut towards zero, so 2.9 counts as 2.
    if (const auto d = v->toDouble()) return static_cast<long long>(*d);
    return std::nullopt;
}

// The print data as bytes: bytes as they are, text as hex; nullopt for
// anything else (no data at all is empty).
std::optional<Bytes> printDataBytes(const Value& data) {
    // Null becomes empty data, not an error, and sendPrintData then ends quietly. Text that is not
    // hex gives nullopt, which is reported as invalid.
    if (data.isNull()) return Bytes{};
    if (const Bytes* bytes = data.ifBytes()) return *bytes;
    Bytes bytes;
    if (const std::string* text = data.ifText(); text && platform::bytesFromHex(*text, bytes)) return bytes;
    return std::nullopt;
}

Bytes builderBytes(const std::string& command) {
    // The image builders answer a text in place of command data for an
    // image too wide to print; the app gets that text as it stands.
    Bytes bytes;
    // Command data arrives as hex and is turned into bytes. Whatever does not decode is returned
    // as its own characters, so callers receive bytes in both cases.
    if (platform::bytesFromHex(command, bytes)) return bytes;
    return Bytes(command.begin(), command.end());
}

}  // namespace

// ---------------------------------------------------------------- replay after Init

bool C::performFeatureOperationByName(const std::string& functionName, const std::optional<Dictionary>& input) {
    using Op = std::function<void(C&, const Dictionary&)>;
    // The keys must match the function names given to isAllowToSendCommand, and the dictionary
    // keys read here must match those the method packed. startPrinting, for example, packs its two
    // numbers as IntValue1 and IntValue2, and they are unpacked from there. sendPrintData itself
    // has no entry, because the permission check sits in sendPrintData_Internal.
    static const std::vector<std::pair<const char*, Op>> table = {
        {"startGetPhoneNumber", [](C& c, const Dictionary&) { c.startGetPhoneNumber(); }},
        {"cancelGetPhoneNumber", [](C& c, const Dictionary&) { c.cancelGetPhoneNumber(); }},
        {"startPrinting",
         [](C& c, const Dictionary& d) {
             c.startPrinting(static_cast<int>(d.signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(0)),
                             static_cast<int>(d.signedInteger(kEmvDevice3_Wrapper_IntValue2).valueOr(0)));
         }},
        {"sendPrintData_Internal", [](C& c, const Dictionary& d) { c.sendPrintData_Internal(d); }},
        {"enableInputAmount", [](C& c, const Dictionary& d) { c.enableInputAmount(d); }},
        {"disableInputAmount", [](C& c, const Dictionary&) { c.disableInputAmount(); }},
        {"startNfcDetection", [](C& c, const Dictionary& d) { c.startNfcDetection(d); }},
        {"stopNfcDetection", [](C& c, const Dictionary& d) { c.stopNfcDetection(Value(d)); }},
        {"nfcDataExchange", [](C& c, const Dictionary& d) { c.nfcDataExchange(Value(d)); }},
        {"enableAccountSelection", [](C& c, const Dictionary& d) { c.enableAccountSelection(Value(d)); }},
        {"disableAccountSelection", [](C& c, const Dictionary&) { c.disableAccountSelection(); }},
        {"controlLED", [](C& c, const Dictionary& d) { c.controlLED(d); }},
    };
    for (const auto& [name, op] : table)
        if (functionName == name) {
            // A call without input runs with an empty dictionary, so the method applies its own
            // checks for missing values.
            op(*this, input.value_or(Dictionary{}));
            return true;
        }
    // Tells the caller that the name is not a feature command. True means only that the method was
    // run, not that its command was sent.
    return false;
}

// A generic cancel of one of the feature commands, on the current protocol.
void C::sendFeatureCancel(const char* cmdName, const std::string& cancelledID, const std::string& functionName) {
    // The check comes first and is given the function name, the same name the replay table uses.
    // No input is passed because a cancel has none.
    if (!isAllowToSendCommand(cmdName, functionName, std::nullopt)) return;
    const int format = getApiCoreFormat();
    // The old protocol has no account selection to cancel, so that one function is not forwarded.
    // It falls through to the next test and ends there without sending.
    if (format == kZodeRerFormat && functionName != "disableAccountSelection") {
        forwardToLegacy(functionName, Value());
        return;
    }
    if (format != kCurrentFormat) return;
    Bytes payload;
    // The cancel command is shared, so DF59 carries the ID of the command to stop. Cancelling
    // phone-number entry, for instance, puts the ID of the phone-number command here.
    appendTlv(payload, "DF59", cancelledID);
    sendHostCommand(cmdName, payload);
}

// ---------------------------------------------------------------- phone number

void C::startGetPhoneNumber() {
    if (!isAllowToSendCommand(kPhoneNumber, "startGetPhoneNumber", std::nullopt)) return;
    const int format = getApiCoreFormat();
    // The order of these tests matters: the old protocol is served by forwarding, ZodIdiza gets an
    // error, and any other format except the current one ends without a callback.
    if (format == kZodeRerFormat) {
        forwardToLegacy("startGetPhoneNumber", Value());
        return;
    }
    if (refuseOnZodIdiza(format)) return;
    if (format != kCurrentFormat) return;
    Bytes payload;
    appendTlv(payload, "DF66", "0120");  // the entry time-out, 120 s
    // The 120 given to the sender matches the entry time-out in the payload. Change the two
    // together.
    sendHostCommand(kPhoneNumber, payload, {}, 120);
}

void C::cancelGetPhoneNumber() { sendFeatureCancel(kCancel, commandID(kPhoneNumber), "cancelGetPhoneNumber"); }

// ---------------------------------------------------------------- printing

void C::startPrinting(int numOfData, int printNextDataTimeout) {
    // Packed before the permission check so that the request can be run again later with the same
    // two numbers.
    const Dictionary packed{{kEmvDevice3_Wrapper_IntValue1, numOfData},
                            {kEmvDevice3_Wrapper_IntValue2, printNextDataTimeout}};
    if (!isAllowToSendCommand(kStartPrint, "startPrinting", packed)) return;
    // The count travels as a single byte in DF19. Without this test hexByte would wrap a larger
    // number, turning 256 into "00".
    if (numOfData < 0 || numOfData > 255) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                "Invalid numOfData");
        return;
    }
    const Dictionary timeoutInput{{"printNextDataTimeout", printNextDataTimeout}};
    const auto timeout = timeoutDigits(timeoutInput, "printNextDataTimeout");
    // An unusable time-out ends the call before the print mode is stored, so a rejected request
    // leaves the previous mode as it was.
    if (!timeout) return;
    // Stored before the command is sent, so the mode is already in place when the reader replies.
    data().setPrintModeDict(Dictionary{{"numOfData", numOfData},
                                       {"isCalledStartPrinting", true},
                                       {"printNextDataTimeout", printNextDataTimeout}});
    if (getApiCoreFormat() != kCurrentFormat) return;
    Bytes payload;
    appendTlv(payload, "DF19", hexByte(numOfData));
    appendTlv(payload, "DF62", *timeout);
    sendHostCommand(kStartPrint, payload);
}

// True once startPrinting has accepted its input. It does not show that the reader has
// acknowledged the command, and it is false when no mode was ever stored.
bool C::isPrintingMode() const { return data().printModeDict().boolean("isCalledStartPrinting").valueOr(false); }

// Cuts the data into blocks, stores them all and sends only block 0. With 1300 bytes the blocks
// hold 512, 512 and 276 bytes, and the last index is 2.
void C::sendPrintData(const Value& printData) {
    const std::optional<Bytes> given = printDataBytes(printData);
    if (!given) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid print data");
        return;
    }
    const Bytes& bytes = *given;
    // Nothing to print is not an error. It also guarantees at least one block further down, which
    // front() needs.
    if (bytes.empty()) return;
    const int format = getApiCoreFormat();
    if (format == kZodIdizaFormat) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                "ErrorType_CommandNotAvailable: ZodIdiza do not support printer function.");
        return;
    }
    if (format == kZodeRerFormat) {
        // The old protocol takes one block: a longer receipt would print cut.
        if (bytes.size() > kPrintBlockBytes) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                    "Invalid print data length - ZodeRer prints at most 512 bytes of data");
            return;
        }
        forwardToLegacy("ZR0_sendPrintData:", Value(bytes));
        return;
    }
    if (format != kCurrentFormat) return;
    // At the limit there are 256 blocks and the last index is 255, the highest that fits the
    // one-byte block number. The figure in the error text is written out, so it must follow a
    // change of the constants.
    if (bytes.size() > kPrintBlockBytes * kMaxPrintBlocks) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                "Invalid print data length - at most 131072 bytes");
        return;
    }
    Array blocks;
    for (std::size_t at = 0; at < bytes.size(); at += kPrintBlockBytes) {
        // The final block ends where the data ends, so it may be shorter than the others and is
        // not padded.
        const std::size_t end = std::min(bytes.size(), at + kPrintBlockBytes);
        blocks.emplace_back(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    const long long last = static_cast<long long>(blocks.size()) - 1;
    // The first block is copied and the last index computed before the list is moved into shared
    // state; afterwards the list can no longer be read.
    Value first = blocks.front();
    // The existing dictionary is changed and written back, so entries other than the blocks are
    // kept. Storing comes before sending, so the remaining blocks are in place before any reply to
    // the first one.
    Dictionary printer = data().printerCommandDataDict();
    printer.set(kPrintBlocksKey, std::move(blocks));
    data().setPrinterCommandDataDict(std::move(printer));
    sendPrintData_Internal(Dictionary{
        {kEmvDevice3_Wrapper_NSDataData, std::move(first)}, {kEmvDevice3_Wrapper_IntValue1, 0}, {kEmvDevice3_Wrapper_IntValue2, last}});
}

// Sends a single block, described completely by its input: the bytes, the block's index and the
// last index. That makes it repeatable by name without looking at the stored list.
void C::sendPrintData_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kSendPrintData, "sendPrintData_Internal", input)) return;
    if (!input) return;
    const Bytes block = input->bytes(kEmvDevice3_Wrapper_NSDataData).valueOr(Bytes{});
    const long long index = input->signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(0);
    const long long last = input->signedInteger(kEmvDevice3_Wrapper_IntValue2).valueOr(0);
    if (isDebugHookSet())
        printDebugMessage("📜Print data block (Not channel block): " + std::to_string(index) + "/" +
                          std::to_string(last));
    Bytes payload;
    // Both numbers count from 0, so a receipt of three blocks sends 00, 01 and 02 against a last
    // index of 02.
    appendTlv(payload, "DF8222", hexByte(index));
    appendTlv(payload, "DF8223", hexByte(last));
    appendTlv(payload, "DF1C", block);
    sendHostCommand(kSendPrintData, payload);
}

// ---------------------------------------------------------------- amount entry

void C::enableInputAmount(const Dictionary& enableInputAmountDict) {
    if (!isAllowToSendCommand(kEnableAmount, "enableInputAmount", enableInputAmountDict)) return;
    const int format = getApiCoreFormat();
    if (format == kZodeRerFormat) {
        forwardToLegacy("enableInputAmount:", Value(enableInputAmountDict));
        return;
    }
    if (refuseOnZodIdiza(format)) return;
    if (format != kCurrentFormat) return;
    // The amounts are checked only for the current protocol; forwarded requests leave with their
    // input unchanged. Input that fails the check is not sent.
    if (!EmvDevice3_Amount::isValidAmount_InputData_EnableInputAmount(enableInputAmountDict)) return;
    sendHostCommand(kEnableAmount,
                    EmvDevice3_Amount::getAmountPayload_CompletedAmount_EnableInputAmount(enableInputAmountDict, false));
}

void C::disableInputAmount() { sendFeatureCancel(kCancel, commandID(kEnableAmount), "disableInputAmount"); }

// ---------------------------------------------------------------- contactless

// Appends DF60 for each time-out key present; false when one is reported.
bool C::appendNfcTimeouts(const Dictionary& input, const char* firstKey, Bytes& payload) {
    // The first key differs by caller: card detection when starting and card removal when
    // stopping. checkCardTimeout is accepted by both.
    for (const char* key : {firstKey, "checkCardTimeout"}) {
        if (!input.contains(key)) continue;
        const auto digits = timeoutDigits(input, key);
        // The caller must stop on false, since the payload may be incomplete at that point.
        if (!digits) return false;
        appendTlv(payload, "DF60", *digits);
    }
    return true;
}

// The ZodIdiza protocol has no phone-number or amount entry: the request
// ends with the not-supported error rather than never ending.
bool C::refuseOnZodIdiza(int format) {
    if (format != kZodIdizaFormat) return false;
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kNotSupported);
    return true;
}

// The legacy protocols have no contactless, LED or account-selection
// commands: refused, so the request still ends.
bool C::refuseOnLegacyFormat() {
    const int format = getApiCoreFormat();
    if (format == kZodIdizaFormat || format == kZodeRerFormat) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kNotSupported);
        return true;
    }
    // True means stop. A format that is neither legacy nor current also stops the caller, but
    // without an error callback.
    return format != kCurrentFormat;
}

// Builds the payload step by step and sends it only at the end, so an error in a late merchant
// entry means that nothing reaches the reader.
void C::startNfcDetection(const Dictionary& input) {
    if (!isAllowToSendCommand(kStartNfc, "startNfcDetection", input)) return;
    if (refuseOnLegacyFormat()) return;
    auto invalid = [&](int type, const std::string& message) {
        TriggerCallback_onError(type, message);
        return false;
    };
    Bytes payload;
    if (!appendNfcTimeouts(input, "nfcCardDetectionTimeout", payload)) return;
    const auto operationMode = wholeNumber(input.get("nfcOperationMode"));
    // The mode is mandatory. The negative test also protects the unsigned conversion below, where
    // -1 would become an eight-byte number.
    if (!operationMode || *operationMode < 0) {
        invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Missing nfcOperationMode");
        return;
    }
    appendTlv(payload, "DF8361", minimalHex(static_cast<unsigned long long>(*operationMode)));
    if (const Value* v = input.get("vasTerminalMode")) {
        // The order is not numeric: 257 gives "02" while 259 gives "00". A table is used because
        // no simple offset fits.
        static const std::pair<long long, const char*> modes[] = {{257, "02"}, {258, "01"}, {259, "00"}, {260, "03"}};
        const auto mode = wholeNumber(v);
        const char* tagValue = nullptr;
        for (const auto& [m, hex] : modes)
            if (mode && *mode == m) tagValue = hex;
        if (!tagValue) {
            invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange, "Invalid vasTerminalMode");
            return;
        }
        // Outside operation mode 3 only 257 is accepted. Operation mode 1 with 258 is therefore
        // refused, while mode 3 takes all four values. The mode is known to hold a number here,
        // because a table entry matched it.
        if (*operationMode != 3 && *mode != 257) {
            invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid vasTerminalMode");
            return;
        }
        appendTlv(payload, "DF8610", std::string(tagValue));
    }
    if (const Value* v = input.get("vasMerchantConfigs")) {
        const Array* configs = v->ifArray();
        if (!configs) {
            invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid vasMerchantConfigs");
            return;
        }
        // An empty list passes and adds no merchant entry; ten entries are the most accepted.
        if (configs->size() > static_cast<std::size_t>(kMaxVasMerchantConfigs)) {
            invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                    "Invalid vasMerchantConfigs - Do not accept more than 10 vasMerchantConfig");
            return;
        }
        for (std::size_t i = 0; i < configs->size(); ++i) {
            const auto config = (*configs)[i].objectAs<VASMerchantConfig>();
            if (!config) {
                invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid VASMerchantConfig class");
                return;
            }
            // Protocol mode 0 depends on the URL, so it must not be empty there. In other modes an
            // empty URL is allowed.
            if (config->protocolMode() == 0 && config->url().empty()) {
                invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid url - url length cannot empty for url mode");
                return;
            }
            if (config->merchantID().empty()) {
                invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid merchantID - merchantID cannot be empty");
                return;
            }
            // The filter is optional and is already hex, so it is checked and sent as given. The
            // merchant ID and URL are plain text and are converted to hex below.
            if (!config->filter().empty() && !CH3_UtilityController::sharedController().isValidHexString(config->filter())) {
                invalid(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid filter - Invalid hex string format");
                return;
            }
            Bytes inner;
            appendTlv(inner, "DF8620", config->protocolMode() != 0 ? "01" : "00");
            appendTlv(inner, "DF8611", asciiHex(config->merchantID()));
            if (!config->filter().empty()) appendTlv(inner, "DF8613", config->filter());
            appendTlv(inner, "DF8612", asciiHex(config->url()));
            // Entries are numbered from 1 in list order, so the first configuration gets "01" and
            // the tenth "0A".
            appendTlv(inner, "DF861A", minimalHex(i + 1));
            // Each merchant gets its own E6 container. The repeated inner tags stay tied to their
            // merchant because of this nesting.
            appendTlv(payload, "E6", inner);
        }
    }
    sendHostCommand(kStartNfc, payload);
}

void C::stopNfcDetection(const Value& input) {
    const Dictionary in = input.ifDictionary() ? *input.ifDictionary() : Dictionary{};
    if (!isAllowToSendCommand(kStopNfc, "stopNfcDetection", in)) return;
    if (refuseOnLegacyFormat()) return;
    Bytes payload;
    if (!appendNfcTimeouts(in, "nfcCardRemovalTimeout", payload)) return;
    // Set only after the input has been accepted, so a rejected call leaves no wait behind, and
    // before sending, so that a quick acknowledgement finds it already set.
    data().setIsWaitingStopNfcDetectionAck(true);
    sendHostCommand(kStopNfc, payload);
}

void C::nfcDataExchange(const Value& input) {
    const Dictionary in = input.ifDictionary() ? *input.ifDictionary() : Dictionary{};
    if (!isAllowToSendCommand(kNfcExchange, "nfcDataExchange", in)) return;
    if (refuseOnLegacyFormat()) return;
    // Presence alone counts here: a read key with the value 0 still conflicts with a write key.
    if (in.contains("readNdefRecord") && in.contains("writeNdefRecord")) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                "ErrorType_InvalidInput: Do not support read and write at the same time.");
        return;
    }
    Bytes payload;
    // Only a value that reads as the number 1 gives "01". Every other value that is present gives
    // "00", and a missing key leaves the tag out.
    if (const Value* read = in.get("readNdefRecord"))
        appendTlv(payload, "DF8358", wholeNumber(read).value_or(0) == 1 ? "01" : "00");
    // The plain and DESFire names for length, command and command data lead to the same tags. The
    // fields go out in table order, not in the order the app supplied them.
    static const std::pair<const char*, const char*> tags[] = {
        {"writeNdefRecord", "DF8359"},
        {"mifareCardKey", "DF8500"},
        {"mifareCardBlockNumber", "DF8501"},
        {"mifareCardKeyNumber", "DF8502"},
        {"mifareDesFireCardAID", "DF8503"},
        {"mifareDesFireCardFID", "DF8504"},
        {"mifareDesFireCardFileOffset", "DF8505"},
        {"mifareCardDataLength", "DF8506"},
        {"mifareDesFireCardDataLength", "DF8506"},
        {"mifareCardCommand", "DF8509"},
        {"mifareDesFireCardCommand", "DF8509"},
        {"mifareCardCommandData", "DF850A"},
        {"mifareDesFireCardCommandData", "DF850A"},
    };
    for (const auto& [key, tag] : tags) {
        if (!in.contains(key)) continue;
        const auto value = in.text(key);
        Bytes bytes;
        // Not hex text of whole bytes: the value is never echoed back.
        if (!value || value.value().size() % 2 != 0 || !platform::bytesFromHex(value.value(), bytes)) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    std::string("ErrorType_InvalidInput: Invalid hex string format of ") + key + ".");
            return;
        }
        appendTlv(payload, tag, bytes);
    }
    sendHostCommand(kNfcExchange, payload);
}

// ---------------------------------------------------------------- account selection

void C::enableAccountSelection(const Value& input) {
    const Dictionary in = input.ifDictionary() ? *input.ifDictionary() : Dictionary{};
    if (!isAllowToSendCommand(kEnableAccount, "enableAccountSelection", in)) return;
    if (refuseOnLegacyFormat()) return;
    Bytes payload;
    if (in.contains("selectionTimeout")) {
        const auto digits = timeoutDigits(in, "selectionTimeout");
        if (!digits) return;
        appendTlv(payload, "DF860B", *digits);
    }
    // Two spellings of the key are accepted, and apps may depend on either, so both have to stay.
    for (const char* key : {"numberOfAccounTypes", "numberOfAccountTypes"}) {
        const Value* v = in.get(key);
        if (!v) continue;
        const auto number = wholeNumber(v);
        // The range keeps the value within the single byte that hexByte produces.
        if (!number || *number < 0 || *number > 255) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid numberOfAccountTypes");
            return;
        }
        appendTlv(payload, "DF860D", hexByte(*number));
    }
    sendHostCommand(kEnableAccount, payload);
}

void C::disableAccountSelection() {
    // The cancel names the enable command as its target. On the old protocol nothing is forwarded,
    // because sendFeatureCancel makes an exception for this function.
    sendFeatureCancel(kDisableAccount, commandID(kEnableAccount), "disableAccountSelection");
}

// ---------------------------------------------------------------- LEDs

void C::controlLED(const Dictionary& input) {
    if (!isAllowToSendCommand(kControlLED, "controlLED", input)) return;
    if (refuseOnLegacyFormat()) return;
    auto appendTwoBytes = [&](Bytes& out, const Dictionary& from, const char* key, const char* tag) {
        // These values are optional: one that is missing or not a number is left out without an
        // error.
        if (const auto v = wholeNumber(from.get(key))) appendTlv(out, tag, twoBytes(*v));
    };
    Bytes payload;
    // At the top level DF8616 applies outside the LED entries; the same tag inside an E5 container
    // belongs to that LED alone.
    appendTwoBytes(payload, input, "duration", "DF8616");
    // The app counts LEDs from 1 and the reader from 0, so "ledIndex10" is sent as "09". LEDs
    // without a key are skipped.
    for (int led = 1; led <= kLedCount; ++led) {
        const std::string key = "ledIndex" + std::to_string(led);
        const Value* entryValue = input.get(key);
        if (!entryValue) continue;
        // An entry that is not a dictionary is treated as an empty one and so ends in the
        // missing-mode error below.
        const Dictionary entry = entryValue->ifDictionary() ? *entryValue->ifDictionary() : Dictionary{};
        Bytes inner;
        appendTlv(inner, "DF8614", minimalHex(static_cast<unsigned long long>(led - 1)));
        if (!entry.contains("mode")) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    "Missing mode input in " + key + " dictionary");
            return;
        }
        const auto mode = wholeNumber(entry.get("mode"));
        // Modes 0 to 3 are accepted. One bad entry rejects the whole request, including LEDs that
        // were already encoded, because sending happens after the loop.
        if (!mode || *mode < 0 || *mode > 3) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                    "ErrorType_InvalidInput_InputValueOutOfRange: Unknown LEDMode.");
            return;
        }
        appendTlv(inner, "DF8615", hexByte(*mode));
        appendTwoBytes(inner, entry, "duration", "DF8616");
        appendTwoBytes(inner, entry, "flashOnInterval", "DF8617");
        appendTwoBytes(inner, entry, "flashOffInterval", "DF8618");
        // One container for each LED keeps its index, mode and timings together.
        appendTlv(payload, "E5", inner);
    }
    sendHostCommand(kControlLED, payload);
}

// ---------------------------------------------------------------- printer command data

Bytes C::getBarcodeCommand(const Value& input) const {
    // The result is data for the app to pass to sendPrintData, possibly joined with other pieces.
    return builderBytes(EmvDevice3_PrinterUtility::sharedInstance().getBarcodeCommand_RevazoZudav(input));
}

Bytes C::getImageCommand(const Value& image) const {
    // Uses the printer utility's default threshold, so both image calls share one conversion path.
    return getImageCommand(image, EmvDevice3_PrinterUtility::kDefaultImageThreshold);
}

Bytes C::getImageCommand(const Value& image, int threshold) const {
    return builderBytes(EmvDevice3_PrinterUtility::sharedInstance().getBWImageCommand_RevazoZudav(image, threshold));
}

Bytes C::getUnicodeCommand(const Value& input) const {
    const std::string* text = input.ifText();
    // Input that is not text gives empty data and no error; sendPrintData ignores empty data.
    if (!text) return {};
    return builderBytes(EmvDevice3_PrinterUtility::sharedInstance().getUnicodeCommand_RevazoZudav(*text));
}

}  // namespace trovix
