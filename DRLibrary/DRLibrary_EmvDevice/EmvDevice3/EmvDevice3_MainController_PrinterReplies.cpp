// Replies of the printer family: print mode, the reader's requests for print
// data block by block, print results and the print end; contactless
// detection and data exchange, VAS reads, ICC power and APDU results, and
// the LED result. Runs on the thread that decoded the message, after the
// decoder's common steps. Card data, VAS data and APDU responses go into the
// callback record only, never into a log line.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Key of the block array inside the stored printer dictionary. Blocks after the first are read
// from it by index, and a reprint request for block 0 removes it.
constexpr const char* kPrintBlocksKey = "Printer_xByteDataStringArray";

std::string ascii(const std::string& hex) { return CH3_UtilityController::sharedController().hexStringToAscii(hex); }

// DF52 -> the print result.
int getPrinterStatus_DF52(const std::string& value) {
    // The match is on the exact two-digit text, so an empty, shorter or unlisted value falls
    // through to 210.
    if (value == "00") return EmvDevice3_GlobalEnum_PrintResult_Success;
    if (value == "01") return 207;  // no paper or cover opened
    if (value == "02") return 208;  // wrong printer command
    if (value == "03") return 209;  // overheat
    return 210;                     // printer error
}

// A tag value read as a decimal number ("0012" is 12).
std::optional<long long> decimalOf(const std::string& text) {
    // Eighteen digits fit a long long, so the sum below cannot overflow. Empty text gives nullopt
    // rather than 0, which lets callers leave a field unset when the tag is absent.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long v = 0;
    for (char c : text) {
        // One non-digit rejects the whole text: "1A" gives nullopt, not 1.
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A one-byte result code of a table 00..06; nullopt beyond it.
std::optional<int> tableResult(const std::string& value, const int (&table)[7]) {
    const auto code = C::getHexNumberOfTagValue(value);
    // The length test refuses "6" and "0006", and the upper bound keeps the index inside the seven
    // entries: "06" takes the last one, "07" gives nullopt.
    if (!code || value.size() != 2 || *code > 6) return std::nullopt;
    return table[*code];
}

// The position is the reader's code, and the values do not rise with it: 01 gives 238, 02 gives
// 237. The order of the entries must therefore stay as it is.
constexpr int kNfcResults[7] = {236, 238, 237, 239, 240, 241, 242};
// Indexed the same way; here the last two are the ones out of sequence, 05 giving 269 and 06
// giving 268.
constexpr int kVasResults[7] = {263, 264, 265, 266, 267, 269, 268};
// Must equal entry 03 of kNfcResults, because the duplicate check compares it with the mapped
// result, not with the raw code.
constexpr int kNfcCardRemoved = 239;

}  // namespace

std::string C::readerErrorText(const Dictionary& tlv) const {
    std::string text;
    if (const auto status = tlv.text("DF822D"))
        text = decodeErrorStatus_DF822D(status.value(), std::nullopt).textOr("errorMessage");
    // Runs second on purpose of precedence: when DF827F is present its decoded text replaces the
    // one derived from DF822D. With neither tag the result is empty, which callers can take as no
    // error text.
    if (const auto own = tlv.text("DF827F")) text = ascii(own.value());
    return text;
}

// Picks the branch by message name; a name not listed here leaves without a callback. The record
// arrives by value, so a branch can fill it and move it into its last callback.
void C::handleReply_PrinterNfc(const std::string& name, const Dictionary& tlv, Dictionary record) {
    // An absent tag leaves the key out of the dictionary, so a receiver can tell it from a tag
    // that came with an empty value.
    auto setIfPresent = [&](Dictionary& into, const char* key, const char* tag) {
        if (const auto v = tlv.text(tag)) into.set(key, v.value());
    };
    if (name == "DeviceAck_StartPrintMode_0x0109") {
        // Tested before DF52, so a refused start is reported as a cancel even when a printer
        // status came with it.
        if (tlv.textOr("DF35") == "00") {
            postCallbackWithDelay("PS_onPrintDataCancelled:", std::move(record));
            return;
        }
        const auto df52 = tlv.text("DF52");
        if (!df52) return;
        const int status = getPrinterStatus_DF52(df52.value());
        // A good status in this acknowledgement posts nothing; success is reported from the 0x010C
        // message below.
        if (status == EmvDevice3_GlobalEnum_PrintResult_Success) return;
        record.set(kEmvDevice3_Wrapper_EnumValue1, status);
        postCallbackWithDelay("PS_onReturnPrintResult:", std::move(record));
    } else if (name == "DeviceCmd_DeviceRequestPrintData_0x010A") {
        handlePrintDataRequest(tlv, std::move(record));
    } else if (name == "DeviceCmd_PrintResult_0x010C") {
        const auto df52 = tlv.text("DF52");
        // Without DF52 the print counts as successful here, whereas the start acknowledgement
        // above stays silent in that case.
        const int status = df52 ? getPrinterStatus_DF52(df52.value()) : static_cast<int>(EmvDevice3_GlobalEnum_PrintResult_Success);
        record.set(kEmvDevice3_Wrapper_EnumValue1, status);
        // The record is copied here, not moved, because the success case posts it a second time.
        postCallbackWithDelay("PS_onReturnPrintResult:", record);
        if (status == EmvDevice3_GlobalEnum_PrintResult_Success)
            postCallbackWithDelay("PS_onWaitingReprintOrPrintNext:", std::move(record));
    } else if (name == "DeviceCmd_PrintDataEnd_0x0118") {
        // Comes before the DF8216 test, so the print mode state is cleared even when the message
        // leads to no callback.
        clearPrintModeDict();
        const auto df8216 = tlv.text("DF8216");
        if (!df8216) return;
        postCallbackWithDelay(df8216.value() == "01" ? "PS_onPrintDataCancelled:" : "PS_onPrintDataEnd:",
                              std::move(record));
    } else if (name == "DeviceCmd_NFC_New_nfcDetectCardResult_0x0266") {
        handleNfcDetectCardResult(tlv, std::move(record));
    } else if (name == "DeviceResult_NFC_New_nfcDataExchange_0x0265") {
        Dictionary result;
        const bool ok = tlv.textOr("DE") == "00";
        if (ok) {
            setIfPresent(result, "ndefRecord", "DF8359");
        } else {
            result.set("errorMessage", readerErrorText(tlv));
        }
        record.set(kEmvDevice3_Wrapper_BoolStatus1, ok);
        record.set(kEmvDevice3_Wrapper_DictData, std::move(result));
        postCallbackWithDelay("PS_onReturnNfcDataExchangeResult:", std::move(record));
    } else if (name == "DeviceCmd_NFC_onReturnVASResult_0x0128") {
        handleVasResult(tlv, std::move(record));
    } else if (name == "DeviceResult_APDU_PowerOnIcc_0x0251") {
        // Without DE the status field stays unset instead of becoming false; the power-off and
        // APDU branches do the same.
        if (const auto de = tlv.text("DE")) record.set(kEmvDevice3_Wrapper_BoolStatus1, getBoolTagValue_DF35_DE(de.value()));
        // The length is read as decimal digits, so "0012" is 12 and not 18; an unreadable length
        // leaves the field unset.
        if (const auto atrLength = decimalOf(tlv.textOr("DF42"))) record.set(kEmvDevice3_Wrapper_IntValue1, *atrLength);
        setIfPresent(record, kEmvDevice3_Wrapper_StringData2, "DF13");
        setIfPresent(record, kEmvDevice3_Wrapper_StringData1, "DF06");
        setIfPresent(record, kEmvDevice3_Wrapper_EncryptionMethod, "CD");
        postCallbackWithDelay("PS_onReturnPowerOnIccResult:", std::move(record));
    } else if (name == "DeviceResult_APDU_PowerOffIcc_0x0253") {
        if (const auto de = tlv.text("DE")) record.set(kEmvDevice3_Wrapper_BoolStatus1, getBoolTagValue_DF35_DE(de.value()));
        postCallbackWithDelay("PS_onReturnPowerOffIccResult:", std::move(record));
    } else if (name == "DeviceResult_APDU_ExchangeCommand_0x0255") {
        if (const auto de = tlv.text("DE")) record.set(kEmvDevice3_Wrapper_BoolStatus1, getBoolTagValue_DF35_DE(de.value()));
        Dictionary apdu;
        // The response goes into the record twice, as StringData1 and as "apdu" in the dictionary.
        // The length below is doubled in the same way, so both copies must be kept in step.
        if (const auto response = tlv.text("DF15")) {
            record.set(kEmvDevice3_Wrapper_StringData1, response.value());
            apdu.set("apdu", response.value());
        }
        if (const auto length = decimalOf(tlv.textOr("DF43"))) {
            record.set(kEmvDevice3_Wrapper_IntValue1, *length);
            apdu.set("apduLength", *length);
        }
        // Anything but "01", an absent DF44 included, gives 5.
        record.set(kEmvDevice3_Wrapper_EnumValue1, tlv.textOr("DF44") == "01" ? 6 : 5);
        record.set(kEmvDevice3_Wrapper_DictData, std::move(apdu));
        postCallbackWithDelay("PS_onReturnApduResult:", std::move(record));
    } else if (name == "DeviceResult_ruvazExchangeApdu_0x0235") {
        handleRuvazExchangeApduResult(tlv, std::move(record));
    } else if (name == "DeviceResult_onReturnControlLEDResult_0x0317") {
        const bool ok = tlv.textOr("DE") == "00";
        std::string text;
        if (!ok) {
            if (const auto status = tlv.text("DF822D"))
                text = decodeErrorStatus_DF822D(status.value(), std::nullopt).textOr("errorMessage");
        }
        // Set on success too, then as empty text.
        record.set(kEmvDevice3_Wrapper_StringData1, text);
        record.set(kEmvDevice3_Wrapper_BoolStatus1, ok);
        postCallbackWithDelay("PS_onReturnControlLEDResult:", std::move(record));
    }
}

// Block 0 is requested from the application through a callback; later blocks are served from the
// array already stored, without a callback.
void C::handlePrintDataRequest(const Dictionary& tlv, Dictionary record) {
    const bool isReprint = tlv.textOr("DF1A") == "01";
    const long number = getHexNumberOfTagValue(tlv.textOr("DF1B")).value_or(0);
    // Number and index are hexadecimal, so "0A" is 10. An index that cannot be read becomes 0 and
    // is handled as a request for the first block.
    const long index = getHexNumberOfTagValue(tlv.textOr("DF8222")).value_or(0);
    // This is a local copy: both paths below must store it back, or the new number and index are
    // lost.
    Dictionary printer = data().printerCommandDataDict();
    printer.set("Printer_printDataNo", static_cast<long long>(number));
    printer.set("Printer_printDataBlockIndex", static_cast<long long>(index));
    if (index > 0) {
        data().setPrinterCommandDataDict(printer);
        const Array blocks = printer.array(kPrintBlocksKey).valueOr(Array{});
        // With three stored blocks, indexes 1 and 2 are sent and 3 ends in the error. A missing
        // array counts as empty, so every index above 0 fails.
        if (static_cast<std::size_t>(index) >= blocks.size()) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                                    "EmvDevice3_GlobalEnum_ErrorType_CommError: 010A index error");
            return;
        }
        // IntValue2 carries the last valid index, not the count: 2 for three blocks.
        sendPrintData_Internal(Dictionary{{kEmvDevice3_Wrapper_NSDataData, blocks[static_cast<std::size_t>(index)]},
                                          {kEmvDevice3_Wrapper_IntValue1, static_cast<long long>(index)},
                                          {kEmvDevice3_Wrapper_IntValue2, static_cast<long long>(blocks.size()) - 1}});
        return;
    }
    // Dropped before the dictionary is stored, so the old blocks cannot answer later requests of
    // the reprint. Until new blocks are stored, a request for block 1 ends in the index error.
    if (isReprint) printer.remove(kPrintBlocksKey);
    data().setPrinterCommandDataDict(std::move(printer));
    record.set(kEmvDevice3_Wrapper_IntValue1, static_cast<long long>(number));
    record.set(kEmvDevice3_Wrapper_BoolStatus1, isReprint);
    postCallbackWithDelay("PS_onRequestPrintData:", std::move(record));
}

void C::handleNfcDetectCardResult(const Dictionary& tlv, Dictionary record) {
    Dictionary result;
    auto setIfPresent = [&](const char* key, const char* tag) {
        if (const auto v = tlv.text(tag)) result.set(key, v.value());
    };
    setIfPresent("ndefRecord", "DF8359");
    setIfPresent("nfcTagInfo", "DF8357");
    setIfPresent("nfcCardUID", "DF821D");
    std::optional<int> detected;
    // The status is optional: without it the callback still goes out, but with no EnumValue1.
    if (const auto status = tlv.text("DF835A")) {
        detected = tableResult(status.value(), kNfcResults);
        // Leaves before the previous answer is replaced, so an unknown status does not disturb the
        // duplicate check.
        if (!detected) {
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                           getErrorMessage_UnknownStatus("DF835A", status.value()));
            return;
        }
        record.set(kEmvDevice3_Wrapper_EnumValue1, *detected);
    }
    if (const std::string text = readerErrorText(tlv); !text.empty()) result.set("errorMessage", text);
    // Must be read before the next line overwrites it; otherwise every answer would equal its
    // predecessor.
    const Dictionary previous = data().previousNfcDetectCardResult();
    data().setPreviousNfcDetectCardResult(tlv);
    // Just a removal is dropped, and then only if the whole TLV matches the last one. Other
    // repeated results are reported again, and a removal that follows a different answer passes.
    if (detected == kNfcCardRemoved && previous == tlv) {
        printDebugMessage("🍕🍕Received duplicated NFC CardRemoved command");
        return;
    }
    record.set(kEmvDevice3_Wrapper_DictData, std::move(result));
    postCallbackWithDelay("PS_onReturnNfcDetectCardResult:", std::move(record));
}

void C::handleVasResult(const Dictionary& tlv, Dictionary record) {
    Dictionary result;
    if (const auto v = tlv.text("9F27")) result.set("vasData", v.value());
    if (const auto v = tlv.text("9F2A")) result.set("mobileToken", v.value());
    // The merchant ID is turned from hex into text, while the two values above are passed on as
    // received.
    if (const auto v = tlv.text("DF8611")) result.set("merchantID", ascii(v.value()));
    // Unlike in card detection the status is mandatory: without it, or with an unknown code, the
    // fields collected above are discarded and an error is posted.
    const auto status = tlv.text("DF8619");
    if (!status) {
        postReplyError(EmvDevice3_GlobalEnum_ErrorType_Unknown, getErrorMessage_MissingMandatoryTag("DF8619"));
        return;
    }
    const auto vas = tableResult(status.value(), kVasResults);
    if (!vas) {
        postReplyError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                       getErrorMessage_UnknownStatus("DF8619", status.value()));
        return;
    }
    record.set(kEmvDevice3_Wrapper_EnumValue1, *vas);
    record.set(kEmvDevice3_Wrapper_DictData, std::move(result));
    postCallbackWithDelay("PS_onReturnVASResult:", std::move(record));
}

void C::handleRuvazExchangeApduResult(const Dictionary& tlv, Dictionary record) {
    const std::string response = tlv.textOr("DF2C");
    record.set(kEmvDevice3_Wrapper_StringData1, response);
    const Value key = data().currKeyOfSentBatch();
    // A null key, a zero or an empty text means that no batch entry is waiting, and the answer is
    // reported as a single exchange.
    const bool inBatch = !key.isNull() && !(key.toSigned() && *key.toSigned() == 0) &&
                         !(key.ifText() && key.ifText()->empty());
    if (!inBatch) {
        postCallbackWithDelay("PS_onReturnRuvazExchangeApduResult:", std::move(record));
        return;
    }
    // Responses are filed under text keys, so a numeric key 7 becomes "7".
    const std::string keyText = key.ifText() ? *key.ifText() : std::to_string(key.toSigned().value_or(0));
    Dictionary responses = data().batchResponseResultDict();
    responses.set(keyText, response);
    // Copied, not moved, because the local dictionary is still needed for the final callback.
    data().setBatchResponseResultDict(responses);
    // Counted before the comparison: with a total of 3, the first two answers each send the next
    // entry and the third one finishes the batch.
    data().setCurrNumOfReceicedBatch(data().currNumOfReceicedBatch() + 1);
    // Reset before the next entry goes out, so a key set during that send is not wiped. An answer
    // arriving while the key is null is treated as a single exchange.
    data().setCurrKeyOfSentBatch(Value());
    if (data().currNumOfReceicedBatch() < data().totalNumberOfBatch()) {
        // The batch goes out one entry at a time: the next one now.
        sendOneRuvazBatchApduCommand("HostCmd_ruvazExchangeApdu_0x8234");
        return;
    }
    // The stored batch state is cleared before the result is posted; the local copy of the
    // responses outlives it and goes into the record.
    data().clearRuvazBatchExApduTempData();
    record.set(kEmvDevice3_Wrapper_DictData, std::move(responses));
    postCallbackWithDelay("PS_onReturnRuvazBatchExchangeApduResult:", std::move(record));
}

}  // namespace trovix
