// Replies of the card family: the check-card acknowledgement and result
// (with the card data merged from the track packet DF41 and loose tags), the
// reader's card request, generic-cancel results, EMV card data, balance and
// logs, phone number and key serial numbers. Runs on the thread that decoded
// the message, after the decoder's common steps.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Marks that the next 0x0230 reply should be reduced to a card number. handleReply_CardCheck reads
// it as false when it is absent and resets it once used, so one request affects one reply.
constexpr const char* kIsGetEmvCardNumberKey = "kEmvDevice3_outCmdDictionaryKey_IsGetEmvCardNumber";

// The callers choose what unreadable text means through value_or: 0 for the check-card
// acknowledgement and the track lengths, -1 for codes that must end in an error.
std::optional<long> hexNumber(const std::string& text) { return C::getHexNumberOfTagValue(text); }

std::string ascii(const std::string& hex) { return CH3_UtilityController::sharedController().hexStringToAscii(hex); }

// Check-card mode code of 0x0101 (and 0x023E, where 8 is refused) -> global mode.
std::optional<int> checkCardModeByCode(long code) {
    // Position n - 1 holds the mode for code n, so code 4 reads modes[3] and gives 230. Codes 3
    // and 8 both give 225. The order of the entries is the mapping: inserting one shifts all the
    // codes after it, and the upper bound of 10 must match the table's length.
    static const int modes[] = {224, 228, 225, 230, 226, 229, 227, 225, 231, 232};
    if (code >= 1 && code <= 10) return modes[code - 1];
    return std::nullopt;
}

// Code 3 has no entry and is handled by handleCheckCardResult before this lookup, as is code 7.
// Codes without a case give nothing, which the caller reports as an unknown status.
std::optional<int> pinEntryResultByCode(long code) {
    switch (code) {
    case 0: return 198;
    case 1: return 199;
    case 2: return 200;
    case 4: return 202;
    case 5: return 204;
    case 6: return 205;
    default: return std::nullopt;
    }
}

std::string commandID(const char* name) { return EmvDevice3_FormatProtocol::sharedInstance().commandID(name); }

}  // namespace

// Reads one to eight hex digits of either case into a number, for example "1F" as 1 * 16 + 15 =
// 31. Empty text, more than eight characters or a single character that is not a hex digit gives
// nothing instead of a partial value, so callers can tell a bad tag from a real 0.
std::optional<long> C::getHexNumberOfTagValue(const std::string& text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    long v = 0;
    for (char c : text) {
        const int d = platform::hexDigitValue(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

// Puts the error type and text into a callback record and posts it through the same delayed route
// as most results here. It does not stop the caller, so each caller returns right after it to
// avoid posting a result as well.
void C::postReplyError(int errorType, const std::string& errorMessage) {
    postCallbackWithDelay("PS_onError:", Dictionary{{kEmvDevice3_Wrapper_EnumValue1, errorType},
                                                    {kEmvDevice3_Wrapper_StringData1, errorMessage}});
}

// Turns the C4 text into a masked number: one trailing F is dropped as padding, then each
// remaining F becomes X. "1234FFFF567F" first becomes "1234FFFF567" and then "1234XXXX567". The
// drop has to come first, or the padding would show up as an extra X. Text of one character or
// less is returned unchanged.
std::string C::maskedPanFromC4(const std::string& c4) {
    if (c4.size() <= 1) return c4;
    std::string out = c4;
    if (out.back() == 'F' || out.back() == 'f') out.pop_back();
    for (char& c : out)
        if (c == 'F' || c == 'f') c = 'X';
    return out;
}

// Picks the branch by the reply's name, adds the decoded values to the record and passes it on to
// a callback. The record is taken by value and moved away, so a branch must finish filling it
// before the callback call and must not use it afterwards. A name that matches no branch has no
// effect.
void C::handleReply_CardCheck(const std::string& name, const Dictionary& tlv, Dictionary record) {
    if (name == "DeviceAck_EnableCheckCardModeAck_0x0101") {
        const long code = hexNumber(tlv.textOr("DF0E")).value_or(0);
        // A missing, unreadable or unlisted code falls back to 225, so the acknowledgement always
        // leads to a callback and never to an error. The card request 0x023E below is stricter.
        record.set(kEmvDevice3_Wrapper_EnumValue1, checkCardModeByCode(code).value_or(225));
        // The reader now waits for a card: the operation's deadline runs for
        // the card time-out plus 1.5 s, without resends (the decoder renewed
        // it); when it passes unanswered the check-card result reports no card.
        performCallback("PS_onWaitingForCard:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_DeviceRequestCard_0x023E") {
        // DF0E is optional in this request. Without it the callback is still posted, but no mode
        // is set here. If it is present it must be valid: unreadable text becomes -1, finds no
        // mode and ends in an error that quotes the raw text.
        if (const auto df0e = tlv.text("DF0E")) {
            const long code = hexNumber(df0e.value()).value_or(-1);
            const auto mode = code == 8 ? std::nullopt : checkCardModeByCode(code);
            if (!mode) {
                postReplyError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                                        getErrorMessage_UnknownStatus("DF0E", df0e.value()));
                return;
            }
            record.set(kEmvDevice3_Wrapper_EnumValue1, *mode);
        }
        postCallbackWithDelay("PS_onWaitingForCard:", std::move(record));
        return;
    }
    if (name == "DeviceResult_ReturnCheckCardResult_0x0102") {
        handleCheckCardResult(tlv, std::move(record));
        return;
    }
    if (name == "DeviceResult_GenericCancel_0x0011") {
        handleGenericCancelResult(tlv, std::move(record));
        return;
    }
    if (name == "DeviceResult_GetEmvCardData_0x0230") {
        const std::string df46 = tlv.textOr("DF46");
        // The same reply serves two requests, and the stored flag decides which callback receives
        // it: the card number alone or the whole DF46 text.
        if (data().readOutCmdDictionary(
                [](const Dictionary& d) { return d.boolean(kIsGetEmvCardNumberKey).valueOr(false); })) {
            // Cleared before the callback is posted, so a later 0x0230 reply is handled as plain
            // card data unless the flag is set again.
            data().updateOutCmdDictionary([](Dictionary& d) { d.set(kIsGetEmvCardNumberKey, false); });
            const Dictionary inner = CH3_TlvCodec::decodeTlv(df46);
            std::string c4 = inner.textOr("C4");
            // Removes a single padding F, so "12345F" becomes "12345". Unlike maskedPanFromC4, it
            // leaves any other F in place instead of turning it into X.
            if (c4.size() > 1 && (c4.back() == 'F' || c4.back() == 'f')) c4.pop_back();
            record.set(kEmvDevice3_Wrapper_StringData1, c4);
            // Tells the receiver whether a number was found; an empty C4 is still reported, with
            // false.
            record.set(kEmvDevice3_Wrapper_BoolStatus1, !c4.empty());
            postCallbackWithDelay("PS_onReturnEmvCardNumber:", std::move(record));
        } else {
            record.set(kEmvDevice3_Wrapper_BoolStatus1, !df46.empty());
            record.set(kEmvDevice3_Wrapper_StringData1, df46);
            postCallbackWithDelay("PS_onReturnEmvCardDataResult:", std::move(record));
        }
        return;
    }
    if (name == "DeviceResult_GetEmvCardBalance_0x0276") {
        record.set(kEmvDevice3_Wrapper_StringData1, tlv.textOr("DF7E"));
        postCallbackWithDelay("PS_onReturnEmvCardBalance:", std::move(record));
        return;
    }
    if (name == "DeviceResult_GetEmvTransactionLog_0x027A" || name == "DeviceResult_GetEmvLoadLog_0x027E") {
        // Log records arrive one per reply. A filled DF7F is appended to the stored list and no
        // callback is made; an empty one marks the end, and the whole list is then delivered at
        // once. Both log types share this list, and the reply's name only selects the final
        // callback.
        const std::string entry = tlv.textOr("DF7F");
        if (!entry.empty()) {
            Array list = data().emvTransactionLogResultArray();
            list.push_back(Value(entry));
            data().setEmvTransactionLogResultArray(list);
            // (The decoder gave the operation 5.0 s for the next record.)
            return;
        }
        record.set(kEmvDevice3_Wrapper_ArrayData1, data().emvTransactionLogResultArray());
        postCallbackWithDelay(name == "DeviceResult_GetEmvLoadLog_0x027E" ? "PS_onReturnEmvLoadLog:"
                                                                          : "PS_onReturnEmvTransactionLog:",
                              std::move(record));
        return;
    }
    if (name == "DeviceResult_GetPhoneNumber_0x023C") {
        const auto status = hexNumber(tlv.textOr("DF56"));
        // Status 0 to 4 maps to 219 to 223, so status 1 gives 220. A missing, unreadable or larger
        // status gives 222, the same value as status 3.
        record.set(kEmvDevice3_Wrapper_EnumValue1, status && *status < 5 ? 219 + *status : 222);
        if (auto df2d = tlv.text("DF2D")) {
            std::string digits;
            // Keeps every second character, starting with the second, which is the low half of
            // each ASCII digit byte: "313338" gives "138". A leftover single character at the end
            // of an even count cannot occur, and an empty DF2D gives an empty number.
            for (std::size_t i = 1; i < df2d.value().size(); i += 2) digits += df2d.value()[i];
            record.set(kEmvDevice3_Wrapper_StringData1, digits);
        }
        postCallbackWithDelay("PS_onReturnPhoneNumber:", std::move(record));
        return;
    }
    if (name == "DeviceResult_GetKsn_0x0239") {
        static const std::pair<const char*, const char*> keys[] = {
            {"pinKsn", "DF05"}, {"emvKsn", "DF06"}, {"trackKsn", "DF07"},   {"macKsn", "DF08"},
            {"csn", "DF31"},    {"uid", "D8"},      {"nfcKsn", "DF8349"}, {"messageKsn", "DF834A"}};
        Dictionary ksn;
        // Only tags present as text get a key, so the receiver must expect any of these entries to
        // be absent.
        for (const auto& [key, tag] : keys)
            if (auto v = tlv.text(tag)) ksn.set(key, v.value());
        record.set(kEmvDevice3_Wrapper_DictData, ksn);
        postCallbackWithDelay("PS_onReturnKsn:", std::move(record));
        return;
    }
}

// Handles the PIN part (DF51) first and the card part (DF50) second. One reply can therefore post
// two callbacks, a PIN result followed by a check-card result, while an error in either part ends
// the handling at that point.
void C::handleCheckCardResult(const Dictionary& tlv, Dictionary record) {
    // (DF8221 "01" has been taken by the decoder's end-of-transaction rule.)
    if (const auto df51 = tlv.text("DF51")) {
        const auto code = hexNumber(df51.value());
        if (code && *code == 3) {
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    "ErrorType_InvalidInput - Key error (0102-1)");
            return;
        }
        if (code && *code == 7) {
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    "ErrorType_InvalidInput: Invalid input (DF51-07).");
            return;
        }
        // A DF51 that cannot be read as a number and one with an unlisted code both leave this
        // empty and end as an unknown status.
        const auto result = code ? pinEntryResultByCode(*code) : std::nullopt;
        if (!result) {
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                                    getErrorMessage_UnknownStatus("DF51", df51.value()));
            return;
        }
        // Works on a copy because the untouched record may still be needed for the check-card
        // result below.
        Dictionary pin = record;
        pin.set(kEmvDevice3_Wrapper_EnumValue1, *result);
        postCallbackWithDelay("PS_onReturnPinEntryResult:", std::move(pin));
        // Only DF51 codes 0 and 4 (results 198 and 202) go on to the card part. For the other
        // results the PIN callback is the whole answer.
        if (*result != 198 && *result != 202) return;
    }
    // Stays in force when the reply has no DF50; the check-card callback is then still posted,
    // with whatever card data the other tags give.
    int cardResult = EmvDevice3_GlobalEnum_CheckCardResult_NoCard;
    if (const auto df50 = tlv.text("DF50")) {
        const auto code = hexNumber(df50.value());
        // Unreadable text becomes -1, which matches no case and so reaches the unknown-status
        // error together with the unlisted codes.
        switch (code.value_or(-1)) {
        case 0x00: cardResult = 38; break;
        case 0x01: cardResult = 39; break;
        case 0x02: cardResult = 42; break;
        case 0x03: cardResult = 48; break;
        case 0x04: cardResult = 49; break;
        case 0xFF: cardResult = 40; break;
        case 0xFE: cardResult = 41; break;
        case 0xFC: cardResult = 43; break;
        case 0xF9:
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    "ErrorType_InvalidInput - Key error (0102-2)");
            return;
        case 0xFA:
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid input of checkCard");
            return;
        default:
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                                    getErrorMessage_UnknownStatus("DF50", df50.value()));
            return;
        }
    }
    record.set(kEmvDevice3_Wrapper_EnumValue1, cardResult);
    record.set(kEmvDevice3_Wrapper_DictData, buildCardData(tlv));
    postCallbackWithDelay("PS_onReturnCheckCardResult:", std::move(record));
}

// Builds the card dictionary in three passes: the decoded DF41 packet, then the separate tags,
// then a clean-up for certain formats. Later writes replace earlier ones, so a separate tag
// overrides the packet's value for the same key. Format 65 is the exception, as its packet items
// are treated as tags and win over separate ones. The order of the lines below is therefore part
// of the result.
Dictionary C::buildCardData(const Dictionary& loose) const {
    Dictionary card;
    if (const Value* df41 = loose.get("DF41"); df41 && df41->ifText()) {
        Bytes packet;
        std::optional<Dictionary> decoded;
        if (platform::bytesFromHex(*df41->ifText(), packet) && !packet.empty())
            decoded = channel()->decodeTrackDataPacketFormat(packet);
        // A packet that is not hex, is empty or cannot be decoded is not fatal. It is noted in the
        // debug output, and the card is built from the separate tags alone.
        if (!decoded || decoded->contains("Error")) {
            printDebugMessage("ERROR when decoding DF41 - " + (decoded ? decoded->textOr("Error") : std::string("unknown format")));
        } else {
            card = std::move(*decoded);
            for (const char* key : {"cardHolderName", "track1length", "track2length", "track3length", "trackEncoding"})
                card.remove(key);
            // A four-character service code is cut to its first three, for example "2010" to
            // "201". Other lengths are left as decoded.
            if (Value* sc = card.get("serviceCode"); sc && sc->ifText() && sc->ifText()->size() == 4)
                *sc = Value(sc->ifText()->substr(0, 3));
        }
    }
    // The tags are read where they lie; only a format 65 packet, whose items
    // are TLV tags of their own, needs a merged copy.
    const Dictionary* tags = &loose;
    // Declared outside the block because tags, and the text pointers taken from it, still refer to
    // it after the block ends.
    Dictionary merged;
    if (const Value* format = card.get("formatID"); format && format->ifText() && *format->ifText() == "65") {
        merged = loose;
        for (const auto& [key, value] : card)
            if (key != "formatID") merged.set(key, value);
        // The packet's items now live in merged, so the card starts again with its format only and
        // is refilled by the tag lines below.
        card = Dictionary{{"formatID", "65"}};
        tags = &merged;
    }
    // A tag's text, or nothing when it is absent or not text.
    struct TagText {
        // Points into the tag dictionary instead of copying the text. The card can be changed
        // while such a pointer is in use because tags refers to loose or merged, never to the card
        // itself.
        const std::string* p;
        explicit operator bool() const { return p != nullptr; }
        const std::string& value() const { return *p; }
    };
    auto text = [&](const char* tag) {
        const Value* v = tags->get(tag);
        return TagText{v ? v->ifText() : nullptr};
    };
    // Must come before the DF03 line, which looks at the format to choose its key.
    if (auto v = text("D4")) card.set("formatID", ascii(v.value()));
    if (auto v = text("DF0B")) card.set("mac", v.value());
    if (auto v = text("C4")) card.set("maskedPAN", maskedPanFromC4(v.value()));
    if (auto v = text("5A")) card.set("PAN", ascii(v.value()));
    // DF03 fills the masked number for format 61 and the full number for other formats, where it
    // replaces a value taken from 5A.
    if (auto v = text("DF03")) card.set(card.textOr("formatID") == "61" ? "maskedPAN" : "PAN", ascii(v.value()));
    if (auto v = text("5F20")) card.set("cardholderName", ascii(v.value()));
    if (auto v = text("5F30")) card.set("serviceCode", v.value().size() > 3 ? v.value().substr(0, 3) : v.value());
    if (auto v = text("5F24")) card.set("expiryDate", v.value());
    if (auto v = text("DF07")) card.set("ksn", v.value());
    if (auto v = text("D0")) card.set("encTrack1", v.value());
    if (auto v = text("D1")) card.set("encTrack2", v.value());
    if (auto v = text("D2")) card.set("encTrack3", v.value());
    if (auto v = text("DF8257")) card.set("encTracks", v.value());
    static const std::pair<const char*, const char*> lengths[] = {
        {"DF8279", "track1Length"}, {"DF827A", "track2Length"}, {"DF827B", "track3Length"}};
    // Lengths arrive as hex and are stored as decimal text, so "4C" becomes "76". Unreadable text
    // becomes "0", which makes the clean-up below blank that track in the listed formats.
    for (const auto& [tag, key] : lengths)
        if (auto v = text(tag)) card.set(key, std::to_string(hexNumber(v.value()).value_or(0)));
    if (auto v = text("DF8315")) card.set("data", v.value());
    if (auto v = text("DF00")) card.set("firstSubsidiaryAccountNumber", ascii(v.value()));
    if (auto v = text("DF01")) card.set("secondSubsidiaryAccountNumber", ascii(v.value()));
    if (auto v = text("CA")) card.set("randomNumber", v.value());
    // Writes the same key as DF0B above, so DF11 wins when both are present.
    if (auto v = text("DF11")) card.set("mac", v.value());
    if (auto v = text("DF12")) card.set("cardDataMacAlgorithmIdAndMacDOL", v.value());
    // The entries nested in E1 are copied under their own keys and can replace anything set so
    // far, including the format. The lines after this one can in turn replace them.
    if (auto v = text("E1"))
        for (const auto& [key, value] : decodeTlv(v.value())) card.set(key, value);
    if (auto v = text("DF826E")) card.set("serialNumber", ascii(v.value()));
    if (auto v = text("DF834F")) card.set("bID", ascii(v.value()));
    if (auto v = text("DF821D")) card.set("nfcCardUID", v.value());
    if (auto v = text("9F39")) card.set("posEntryMode", v.value());
    if (auto v = text("C9")) card.set("encPAN", v.value());

    // Read only now because D4 or E1 may have changed the format since the packet was decoded.
    const std::string finalFormat = card.textOr("formatID");
    if (finalFormat == "46" || finalFormat == "55" || finalFormat == "60" || finalFormat == "64" ||
        finalFormat == "65") {
        // Only a length of exactly "0" blanks the track; a missing length leaves the track data as
        // it is.
        for (int i = 1; i <= 3; ++i)
            if (card.textOr("track" + std::to_string(i) + "Length") == "0")
                card.set("encTrack" + std::to_string(i), "");
        if (card.textOr("expiryDate") == "0000") card.set("expiryDate", "");
        if (card.textOr("serviceCode") == "000") card.set("serviceCode", "");
        if (const Value* len = card.get("PANLength")) {
            const std::string* t = len->ifText();
            // A text length is parsed as decimal, so "00" counts as 0, and so does text without
            // leading digits. A value that is not text and cannot be converted counts as 1, which
            // keeps the card number.
            const long n = t ? std::strtol(t->c_str(), nullptr, 10) : static_cast<long>(len->toSigned().value_or(1));
            if (n == 0) {
                card.set("PAN", "");
                card.set("maskedPAN", "");
            }
        }
    }
    // The length only serves the check above, so it is dropped for all formats, not just the
    // listed ones.
    card.remove("PANLength");
    return card;
}

// One reply answers the cancelling of several operations. DF59 carries the ID of the cancelled
// command and selects the callback; DE carries the outcome, and its absence counts as success.
void C::handleGenericCancelResult(const Dictionary& tlv, Dictionary record) {
    const auto de = tlv.text("DE");
    const bool status = de ? getBoolTagValue_DF35_DE(de.value()) : true;
    record.set(kEmvDevice3_Wrapper_BoolStatus1, status);
    const std::string cancelled = tlv.textOr("DF59");
    // An empty DF59 matches no command, so such a reply ends in the check-card branch at the
    // bottom.
    auto is = [&](const char* cmd) { return !cancelled.empty() && cancelled == commandID(cmd); };
    if (is("HostCmd_GetPhoneNumber_0x823A")) {
        // The same value the phone number reply uses when its status is missing or out of range.
        record.set(kEmvDevice3_Wrapper_EnumValue1, 222);
        postCallbackWithDelay("PS_onReturnPhoneNumber:", std::move(record));
    } else if (is("HostCmd_EnableAmountMode_0x8202")) {
        postCallbackWithDelay("PS_onReturnDisableInputAmountResult:", std::move(record));
    } else if (is("HostCmd_enableAccountSelection_0x8130")) {
        postCallbackWithDelay("PS_onReturnDisableAccountSelectionResult:", std::move(record));
    } else if ((is("HostCmd_StartPinEntry_0x8104") || is("HostResult_sendPinEntryResult_0x8214")) && status) {
        record.set(kEmvDevice3_Wrapper_EnumValue1, EmvDevice3_GlobalEnum_PinEntryResult_Cancelled);
        postCallbackWithDelay("PS_onReturnPinEntryResult:", std::move(record));
    } else if (is("HostCmd_DisplayPrompt_0x8134")) {
        record.set(kEmvDevice3_Wrapper_EnumValue1, EmvDevice3_GlobalEnum_PromptResult_CancelledByCommand);
        // Replaces the status taken from DE, so a cancelled prompt is reported as true whatever DE
        // said.
        record.set(kEmvDevice3_Wrapper_BoolStatus1, true);
        postCallbackWithDelay("PS_onReturnDisplayPromptResult:", std::move(record));
    } else {
        // Also receives command IDs that none of the branches above recognise.
        postCallbackWithDelay("PS_onReturnCancelCheckCardResult:", std::move(record));
    }
}

}  // namespace trovix
