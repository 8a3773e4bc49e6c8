/*
 * Walks reader TLV bytes one item at a time and turns them into tag dictionaries, ordered lists or
 * filtered hex text, and also does the reverse by writing a dictionary out as TLV. The parsing
 * entry points all end up in readItem, which handles one item and says where the next begins, so
 * the limits on tag and length bytes are kept in one place. Hex text is first converted through
 * the shared utility controller. The two decoders run the flat parser and then look tags up by
 * name, and the only lasting state is a few constant tables.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;

namespace {

const CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

// The hex text to bytes as the channel controller converts it (no trimming).
Bytes channelBytes(const std::string& hex) { return util().hexStringToBytes(hex, false); }

// Describes an item by offsets into the caller's buffer instead of a copied value, so one parse
// can yield either the value alone (valueBegin to valueEnd) or the whole item (begin to valueEnd).
struct Item {
    std::string tag;
    std::size_t begin = 0;       // first tag byte
    std::size_t valueBegin = 0;  // first value byte
    std::size_t valueEnd = 0;    // one past the last value byte taken
    // True only when the length could be read and that many value bytes were there. The dictionary
    // parser drops items where it is false, while the array variant keeps them.
    bool complete = false;
};

// Reads the item at `p` of d[0..n). Answers nothing at a tag 00 (the end of
// the items); otherwise the item and, in `next`, where the following one
// starts (the end of the data once an item is cut off).
std::optional<Item> readItem(const Bytes& d, std::size_t n, std::size_t p, std::size_t& next) {
    // A first byte 00 cannot open a multi-byte tag, so it is the whole tag 00.
    if (d[p] == 0x00) return std::nullopt;
    Item item;
    item.begin = p;
    std::size_t i = p + 1;
    // Low five bits all set mean the tag goes on, and each following byte with its high bit set
    // announces another. For DF 82 4A, 82 continues and 4A ends the tag, giving "DF824A". For 9F
    // 02 the loop does not run and the 02 is picked up by the step after it.
    if ((d[p] & 0x1F) == 0x1F) {
        while (i < n && (d[i] & 0x80)) ++i;
        // Takes the closing tag byte, whose high bit is clear. If the data ended inside the tag
        // there is none to take, and the tag is just the bytes seen so far.
        if (i < n) ++i;
    }
    item.tag = platform::hexFromBytes(d.data() + p, i - p);

    std::size_t length = 0;
    std::size_t valueStart = i;
    bool lengthKnown = false;
    // When the tag reached the end of the data there is no length byte, so lengthKnown stays false
    // and the item counts as cut off.
    if (i < n) {
        const std::uint8_t l = d[i];
        // This test has to come before the 81 test, because a byte such as 83 passes both masks
        // and is read here as announcing two length bytes. For 82 01 00 the length is 1 * 256 + 0
        // = 256 and the value starts three bytes after the tag.
        if ((l & 0x82) == 0x82) {
            valueStart = i + 3;
            if (i + 2 < n) {
                length = (static_cast<std::size_t>(d[i + 1]) << 8) | d[i + 2];
                lengthKnown = true;
            }
        } else if ((l & 0x81) == 0x81) {
            valueStart = i + 2;
            if (i + 1 < n) {
                length = d[i + 1];
                lengthKnown = true;
            }
        } else {
            // The byte is the length itself: 06 gives six value bytes, and 00 gives an empty value
            // that still counts as complete.
            valueStart = i + 1;
            length = l;
            lengthKnown = true;
        }
    }
    // valueStart can lie past the end when the length bytes are missing, so it is clamped. Without
    // this, the subtraction n - valueBegin further down would wrap around to a huge unsigned
    // number.
    item.valueBegin = std::min(valueStart, n);
    item.valueEnd = item.valueBegin;
    // Assume a cut-off item first: its successor cannot be located, so the caller's loop must
    // stop. Only a complete item moves this back to its own end.
    next = n;
    if (!lengthKnown) return item;
    // Compares the length with the bytes left instead of adding it to an offset, so a declared
    // 65535 with 4 bytes left simply takes 4 and leaves the item incomplete.
    const std::size_t taken = std::min(length, n - item.valueBegin);
    item.valueEnd = item.valueBegin + taken;
    item.complete = taken == length;
    // The end of a complete item lies at least two bytes after p, one for the tag and one for the
    // length, so the callers' loops always advance.
    if (item.complete) next = item.valueEnd;
    return item;
}

// The low byte of v as two hex digits.
std::string hex2(unsigned v) {
    // Higher bits are masked off on purpose: the writer passes a whole length here and sends its
    // upper byte through a separate call. 0x0123 gives "23".
    const auto byte = static_cast<std::uint8_t>(v & 0xFFu);
    return platform::hexFromBytes(&byte, 1);
}

std::string upper(std::string s) {
    // The unsigned char parameter matters, since std::toupper is undefined for negative values
    // other than EOF, which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Built on the first call and shared afterwards. Entries are upper case, so a lookup must
// upper-case its tag first, as convertTagArrayToDolData does.
const std::set<std::string>& knownEmvTags() {
    static const std::set<std::string> tags = {
        "4F",   "50",   "57",   "5A",   "82",   "84",   "89",   "8A",   "8E",   "95",   "99",   "9A",   "9B",
        "9C",   "5F20", "5F24", "5F25", "5F2A", "5F30", "5F34", "9F01", "9F02", "9F03", "9F06", "9F07", "9F09",
        "9F0D", "9F0E", "9F0F", "9F10", "9F12", "9F16", "9F1A", "9F1C", "9F1E", "9F21", "9F26", "9F27", "9F33",
        "9F34", "9F35", "9F36", "9F37", "9F39", "9F40", "9F41", "9F4E", "9F53", "9F5B", "9F15"};
    return tags;
}

// Name -> tag; where two names share a tag both rows exist.
const std::pair<const char*, const char*> kCustomTags[] = {
    {"onlineMessageKsn", "C0"},
    {"onlinePinKsn", "C1"},
    {"encOnlineMessage", "C2"},
    {"batchKsn", "C3"},
    {"reversalKsn", "C3"},
    {"maskedPAN", "C4"},
    {"encBatchMessage", "C5"},
    {"encReversalMessage", "C6"},
    {"track2EqKsn", "C7"},
    {"encTrack2Eq", "C8"},
    {"encPAN", "C9"},
    {"encTrack2EqRandomNumber", "CA"},
    {"finalMessage", "CB"},
    {"commandResult", "CC"},
    {"encryptionMethod", "CD"},
    {"epb", "CE"},
    {"encTrack1", "D0"},
    {"encTrack2", "D1"},
    {"encTrack3", "D2"},
    {"productID", "D3"},
    {"packetFormat", "D4"},
    {"applicationVersion", "D5"},
    {"bootloaderVersion", "D6"},
    {"firmwareVersion", "D7"},
    {"uid", "D8"},
    {"batteryLevel", "D9"},
    {"isCharging", "DA"},
    {"isUsbConnected", "DB"},
    {"pinKsn", "DF05"},
    {"emvKsn", "DF06"},
    {"trackKsn", "DF07"},
    {"macKsn", "DF08"},
    {"hardwareVersion", "DF12"},
    {"payloadMac", "DC"},
    {"sessionToken", "DD"},
    {"statusResult", "DE"},
    {"firstSubsidiaryAccountNumber", "DF00"},
    {"secondSubsidiaryAccountNumber", "DF01"},
    {"fullPAN", "DF03"},
    {"terminalTime", "DF04"},
    {"paddingAndCrc", "DF09"},
    {"DOL", "DF0A"},
    {"cardMac", "DF0B"},
    {"cardDataMacAlgorithmIdAndMacDOL", "DF0C"},
    {"messageID", "DF0D"},
    {"checkCardMode", "DF0E"},
    {"coprocessorBootloaderVersion", "DF0F"},
    {"coprocessorVersion", "DF10"},
    {"Coprocessor Application version", "DF11"},
    {"iccAtr", "DF13"},
    {"c-apdu", "DF14"},
    {"R-APDU", "DF15"},
    {"NFC ATR", "DF16"},
    {"NFC C-APDU", "DF17"},
    {"NFC R-APDU", "DF18"},
    {"Number of Receipt", "DF19"},
    {"Print option - Reprint", "DF1A"},
    {"Receipt Index", "DF1B"},
    {"Receipt Content", "DF1C"},
    {"Initial vector for encryption", "DF1D"},
    {"Raw Data for encryption", "DF1E"},
    {"cryptogram", "DF1F"},
    {"emvOption", "DF20"},
    {"orderID", "DF21"},
    {"Display text option", "DF22"},
    {"autoSelectApplication", "DF23"},
    {"applicationIndex", "DF24"},
    {"VendorID", "DF25"},
    {"Flash config data", "DF26"},
    {"applicationNameList", "DF27"},
    {"pinBlock", "DF28"},
    {"Referral result", "DF29"},
    {"transactionResult", "DF2A"},
    {"RUVAZ C-APDU", "DF2B"},
    {"RUVAZ R-APDU", "DF2C"},
    {"Phone number", "DF2D"},
    {"OTA Data", "DF2F"},
    {"OTA Response", "DF30"},
    {"csn", "DF31"},
    {"currencySymbolBitmap", "DF32"},
    {"NFC Pooling Data", "DF33"},
    {"cancelCommand", "DF34"},
    {"cancelResult", "DF35"},
    {"triggerDisplayText", "DF36"},
    {"VendorToken", "DF37"},
    {"userTokenData", "DF38"},
    {"maxDeviceTransmitBlockSize", "DF39"},
    {"maxDeviceReceiveBlockSize", "DF3A"},
    {"selectApplicationRetry", "DF3E"},
    {"ApduLength", "DF43"},
    {"PaddingMethod", "DF44"},
    {"RequireAmountConfirm", "DF48"},
    {"checkCardStatus", "DF50"},
    {"pinEntryStatus", "DF51"},
    {"printStatus", "DF52"},
    {"checkCardTimeout", "DF60"},
    {"pinEntryTimeout", "DF61"},
    {"receiptTimeout", "DF62"},
    {"noPaperTimeout", "DF63"},
    {"selectApplicationTimeout", "DF64"},
    {"setAmountTimeout", "DF65"},
    {"phoneNumberEntryTimeout", "DF66"},
    {"onlineProcessTimeout", "DF67"},
    {"finalConfirmTimeout", "DF68"},
    {"emvFlowTlvData", "DF3B"},
    {"emvBatchTlvData", "DF3C"},
    {"emvReversalTlvData", "DF3D"},
    {"amount", "9F02"},
    {"cashback", "9F03"},
    {"currencyCode", "5F2A"},
    {"currencyExponent", "5F36"},
    {"transactionType", "9C"},
    {"CAPK_location", "DF824A"},
    {"CAPK_rid", "DF824B"},
    {"CAPK_expiryDate", "DF824C"},
    {"CAPK_exponent", "DF824D"},
    {"CAPK_modulus", "DF824E"},
    {"CAPK_checksum", "DF824F"},
    {"CAPK_size", "DF8250"},
    {"CAPK_index", "9F22"},
    {"encOnlineMessageTags", "DFDF02"},
    {"encBatchDataTags", "DFDF45"},
    {"encReversalDataTags", "DFDF46"},
    {"encPinKey_FID65", "DF8254"},
    {"encDataKey_FID65", "DF8255"},
    {"encMacKey_FID65", "DF8256"},
    {"Key Usage", "DF5A"},
    {"Encryption method", "DF5B"},
    {"encWorkingKey + KCV", "DF5C"},
    {"InstantCheckICC", "DF8206"},
    {"SessionTokenMode", "DF8303"},
    {"SessionToken_EncRandomNumber", "DF826F"},
    {"voidType", "DF8234"},
    {"authCode", "DF8235"},
    {"systemRef", "DF8236"},
    {"transactionNo", "DF826C"},
    {"transactionDate", "DF826D"},
    {"Authorisation Response Code 授權代碼", "8A"},
    {"Issuer Authentication Data 發卡行認證數據", "91"},
    {"data of injectMasterKey", "DF827D"},
    {"data of onReturnInjectMasterKeyResult", "DF827E"},
    {"errorMessage of onReturnInjectMasterKeyResult", "DF827F"},
    {"encTracks", "DF8257"},
    {"epbRandomNumber", "DF8321"},
    {"data of CheckCard/StartEmv", "DF8314"},
    {"data of onReturnCheckCardResults/onRequestOnlineProcess", "DF8315"},
    {"serialNumber", "DF826E"},
    {"bID (DEROV Serial Number)", "DF834F"},
    {"cardScheme", "DF8318"},
    {"GprsSettings", "DF8238"},
    {"WiFiSSID", "DF8209"},
    {"WiFiPassword", "DF820A"},
    {"WiFiUrl", "DF8214"},
    {"WiFiPortNumber", "DF8212"},
    {"templateTag0", "E0"},
    {"templateTag1", "E1"},
    {"samCardSlotNumber", "DF8354"},
    // Three tags carry the empty name; the last of them keeps the name.
    {"", "DF47"},
    {"", "DF4A"},
    {"", "DF4B"},
};

}  // namespace

// The parsing loop behind the dictionary front ends. Values are not searched for nested items: E0
// 05 5A 03 12 34 56 yields the single entry "E0" with value "5A03123456". Any returnDictFormat
// other than 1 behaves as form 0.
Dictionary CH3_TlvCodec::convertTlvUnsignedCharDataToDict(const Bytes& data, std::size_t tlvLength,
                                                          int returnDictFormat) {
    Dictionary out;
    // A tlvLength larger than the buffer is cut down to it, so callers may pass a length worked
    // out from the hex text even if the conversion produced fewer bytes.
    const std::size_t n = std::min(tlvLength, data.size());
    std::size_t p = 0;
    while (p < n) {
        std::size_t next = n;
        auto item = readItem(data, n, p, next);
        if (!item) break;
        if (item->complete) {
            if (returnDictFormat == 1) {
                // In form 1 an item with an empty value is stored as empty text, not as its tag
                // and length. So 9F02 02 1234 gives "9F02021234", but 9F02 00 gives "".
                const bool empty = item->valueEnd == item->valueBegin;
                out.set(std::move(item->tag),
                        empty ? std::string() : platform::hexFromBytes(data.data() + item->begin, item->valueEnd - item->begin));
            } else {
                out.set(std::move(item->tag),
                        platform::hexFromBytes(data.data() + item->valueBegin, item->valueEnd - item->valueBegin));
            }
        }
        p = next;
    }
    return out;
}

Dictionary CH3_TlvCodec::convertTlvUnsignedCharDataToDict(const Bytes& data, std::size_t tlvLength) {
    return convertTlvUnsignedCharDataToDict(data, tlvLength, 0);
}

Dictionary CH3_TlvCodec::convertTlvHexStringToDict(const std::string& hex) {
    if (hex.empty()) return {};
    // Two digits make a byte, so the division leaves an odd last digit out of the parsed length.
    return convertTlvUnsignedCharDataToDict(channelBytes(hex), hex.size() / 2, 0);
}

Dictionary CH3_TlvCodec::convertTlvDataToDict(const Bytes& data) {
    if (data.empty()) return {};
    return convertTlvUnsignedCharDataToDict(data, data.size(), 0);
}

// Accepts the value as bytes or as hex text; a missing key or another kind of value gives an empty
// dictionary.
Dictionary CH3_TlvCodec::convertTlvToDict(const Dictionary& record) {
    const platform::Value* v = record.get("tlvData");
    if (!v) return {};
    if (const Bytes* b = v->ifBytes()) return convertTlvDataToDict(*b);
    if (const std::string* t = v->ifText()) return convertTlvHexStringToDict(*t);
    return {};
}

std::string CH3_TlvCodec::filterTlv(const std::string& hex, const std::vector<std::string>& includeTags) {
    if (hex.empty()) return {};
    // Form 1 supplies the whole items ready to join. Because they come through a dictionary, a
    // repeated tag contributes its last complete item only, and an item with an empty value adds
    // nothing.
    const Dictionary items = convertTlvUnsignedCharDataToDict(channelBytes(hex), hex.size() / 2, 1);
    std::string out;
    for (const auto& [tag, item] : items) {
        // The comparison is exact, so includeTags must be written in upper case as the parser
        // writes tags. The output follows the dictionary's order, not the order of includeTags.
        if (std::find(includeTags.begin(), includeTags.end(), tag) != includeTags.end()) out += item.ifText() ? *item.ifText() : "";
    }
    return out;
}

// Unlike the dictionary forms, this keeps repeated tags as separate entries. A cut-off last item
// holds whatever value bytes arrived: 9F02 06 0001 gives {"9F02": "0001"}, and a tag without a
// length gives an empty value.
platform::Array CH3_TlvCodec::convertTlvHexStringToArrayOfDict(const std::string& hex) {
    platform::Array out;
    if (hex.size() <= 1) return out;
    const Bytes d = channelBytes(hex);
    const std::size_t n = std::min(d.size(), hex.size() / 2);
    std::size_t p = 0;
    while (p < n) {
        std::size_t next = n;
        auto item = readItem(d, n, p, next);
        if (!item) break;
        Dictionary entry;
        entry.set(std::move(item->tag), platform::hexFromBytes(d.data() + item->valueBegin, item->valueEnd - item->valueBegin));
        out.emplace_back(std::move(entry));
        p = next;
    }
    return out;
}

std::string CH3_TlvCodec::convertTlvDictToHexString(const Dictionary& tags) {
    std::string out;
    for (const auto& [tag, value] : tags) {
        // A value that is not text is written as an item of length 00 instead of being skipped.
        const std::string text = value.ifText() ? *value.ifText() : std::string();
        // Counts hex characters, two to a byte, which is why the limits below are about double the
        // byte lengths: 255 characters is at most 127 bytes, 511 at most 255, and 131071 at most
        // 65535.
        const std::size_t c = text.size();
        std::string length;
        if (c <= 255) {
            length = hex2(static_cast<unsigned>(c / 2));
        } else if (c <= 511) {
            // From 128 bytes on the length needs a prefix, since a bare byte could be taken for
            // one: 260 characters are 130 bytes, written "8182", whereas "82" alone would tell
            // readItem that two length bytes follow.
            length = "81" + hex2(static_cast<unsigned>(c / 2));
        } else if (c <= 131071) {
            // High byte first, matching the order readItem combines them in: 512 characters are
            // 256 bytes, written "820100".
            length = "82" + hex2(static_cast<unsigned>((c / 2) >> 8)) + hex2(static_cast<unsigned>(c / 2));
        } else {
            // A value too long for the two-byte form ("GALog_TlvErr_2" on the
            // driver's silent debug hook).
            return {};
        }
        out += tag + length + text;
    }
    return out;
}

Dictionary CH3_TlvCodec::convertTagArrayToDolData(const std::vector<std::string>& tags, bool isRequireTagValidation) {
    std::string dol;
    std::string invalid;
    for (const auto& tag : tags) {
        // A tag joins the list even when validation reports it, and keeps the caller's spelling in
        // both results. With validation, "9f02" and "9F99" give dolString "9f029F99" and
        // invalidTag "9F99".
        dol += tag;
        if (isRequireTagValidation && !knownEmvTags().count(upper(tag))) {
            if (!invalid.empty()) invalid += ",";
            invalid += tag;
        }
    }
    // Both keys are present in every result; invalidTag is empty when validation is off or found
    // nothing.
    return Dictionary{{"dolString", dol}, {"invalidTag", invalid}};
}

const Dictionary& CH3_TlvCodec::getCustomTagDict() {
    static const Dictionary table = [] {
        Dictionary d;
        // Keyed by name, so names that share a tag, such as batchKsn and reversalKsn on C3, both
        // survive, while a repeated name keeps the tag of its last row.
        for (const auto& [name, tag] : kCustomTags) d.set(name, std::string(tag));
        return d;
    }();
    return table;
}

// Adds names beside the raw tags, which stay in the result except for C3 in one case below. The
// order of the steps matters where two tags feed the same name, because the later one overwrites
// the earlier.
Dictionary CH3_TlvCodec::decodeTlv(const std::string& hex) {
    Dictionary d = convertTlvHexStringToDict(hex);
    // Returns a copy, so the text stays valid while entries are added to or removed from d.
    auto text = [&d](const char* tag) -> std::optional<std::string> {
        const platform::Value* v = d.get(tag);
        if (!v || !v->ifText()) return std::nullopt;
        return *v->ifText();
    };
    // An absent tag leaves the name unset, and also leaves alone a value that an earlier tag gave
    // it.
    auto alias = [&](const char* tag, const char* name) {
        if (auto v = text(tag)) d.set(name, *v);
    };

    alias("C0", "onlineMessageKsn");
    alias("C1", "onlinePinKsn");
    alias("C2", "encOnlineMessage");
    if (auto v = text("C4")) {
        std::string masked = *v;
        // Drops at most one trailing F, the filler that evens out an odd number of digits:
        // "12345F" becomes "12345". The raw C4 entry keeps it.
        if (masked.size() > 1 && masked.back() == 'F') masked.pop_back();
        d.set("maskedPAN", masked);
    }
    // C3 serves both the batch and the reversal message, so it is named according to which of C5
    // and C6 came with it. If both did, batchKsn and reversalKsn get the same value.
    const auto c3 = text("C3");
    const auto c5 = text("C5");
    const auto c6 = text("C6");
    if (c5) {
        d.set("encBatchMessage", *c5);
        if (c3) d.set("batchKsn", *c3);
    }
    if (c6) {
        d.set("encReversalMessage", *c6);
        if (c3) d.set("reversalKsn", *c3);
    }
    // With neither message present, nothing says which name C3 belongs to, so it is removed from
    // the result altogether.
    if (!c5 && !c6) d.remove("C3");
    alias("C7", "track2EqKsn");
    alias("C8", "encTrack2Eq");
    alias("C9", "encPAN");
    alias("CA", "encTrack2EqRandomNumber");
    alias("CA", "randomNumber");
    alias("CB", "finalMessage");
    // Three digits fill only one and a half bytes, so a four-digit value loses its last character:
    // "2010" becomes "201". Any other length is passed on unchanged.
    if (auto v = text("CC")) d.set("serviceCode", v->size() == 4 ? v->substr(0, 3) : *v);
    alias("CD", "mac");
    // Overrides the value from CD when both tags are present.
    alias("DF0B", "mac");
    alias("CE", "epb");
    alias("DF8203", "encWorkingKey");
    alias("DF8204", "accountSelected");
    alias("DF8321", "epbRandomNumber");
    alias("DF8315", "data");
    // Also fills the name set from CE above, so tag 99 wins when both are present.
    alias("99", "epb");
    return d;
}

Dictionary CH3_TlvCodec::decodeTlv_AID(const std::string& hex) {
    // Kept apart from kCustomTags because the same tags carry other names there: DF20 is
    // contactlessTACDefault here but emvOption in that table.
    static const std::pair<const char*, const char*> kNames[] = {
        {"DF837C", "appIndex"},
        {"9F06", "aid"},
        {"9F09", "appVersion"},
        {"9F1B", "terminalFloorLimit"},
        {"DF8120", "contactTACDefault"},
        {"DF8121", "contactTACDenial"},
        {"DF8122", "contactTACOnline"},
        {"97", "defaultTDOL"},
        {"9F49", "defaultDDOL"},
        {"DF24", "contactlessTransactionLimit"},
        {"DF26", "contactlessCVMRequiredLimit"},
        {"DF23", "contactlessFloorLimit"},
        {"DF20", "contactlessTACDefault"},
        {"DF21", "contactlessTACDenial"},
        {"DF22", "contactlessTACOnline"},
        {"DF25", "contactlessTransactionLimitODCV"},
    };
    const Dictionary parsed = convertTlvHexStringToDict(hex);
    Dictionary out;
    // Goes through the table, not the parsed items, so tags without a row are left out and a
    // setting the reader did not send has no key in the result.
    for (const auto& [tag, name] : kNames) {
        if (const platform::Value* v = parsed.get(tag)) out.set(name, *v);
    }
    return out;
}

}  // namespace trovix
