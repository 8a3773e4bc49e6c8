// The Pro printer commands: font selection, 1D and 2D barcodes, charset
// text; and the one-character helpers.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "Platform/Records/Hex.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;

namespace {

// Each refusal in the builders below is reported with this one error type, so only the message
// tells which value was wrong.
constexpr int kOutOfRange = EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange;

// Both ends belong to the range. The value is taken as a long long so that it is tested before any
// caller narrows it to int.
struct Limit {
    int low;
    int high;
    bool holds(long long v) const { return v >= low && v <= high; }
};

// The fallback applies only when the key yields neither an integer nor text. Text must be used up
// entirely by the parse: "5" gives 5, while "5mm" stops after one of three characters and gives
// -1. Empty or overflowing text makes stoll throw and ends at -1 as well.
long long integerOr(const Dictionary& dict, const char* key, long long fallback) {
    if (const auto v = dict.signedInteger(key)) return v.value();
    if (const auto t = dict.text(key)) {
        try {
            std::size_t used = 0;
            const long long parsed = std::stoll(t.value(), &used);
            if (used == t.value().size()) return parsed;
        } catch (const std::exception&) {
        }
        return -1;  // text that is no number fails every range
    }
    return fallback;
}

// Text in an ICU converter's charset; a character it cannot hold becomes "?".
Bytes encodeText(const std::string& text, const char* converterName) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(converterName, &status), &ucnv_close);
    // An unknown converter name gives empty bytes, which callers cannot tell from empty text.
    if (U_FAILURE(status)) return {};
    // The status of this call is dropped by the reset below, so a converter that refuses a
    // one-byte substitute keeps its own and the encoding goes on.
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    status = U_ZERO_ERROR;
    // The first pass has no buffer and only measures. ICU answers the needed length together with
    // a buffer overflow status, which is expected here and must not be taken for a failure.
    const int32_t needed = ucnv_fromUChars(converter.get(), nullptr, 0, units.getBuffer(), units.length(), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    // The extra byte leaves room for the terminator ICU writes after the text, and gives empty
    // text a real buffer too. The resize at the end cuts it off again.
    Bytes out(static_cast<std::size_t>(needed) + 1);
    status = U_ZERO_ERROR;
    const int32_t written = ucnv_fromUChars(converter.get(), reinterpret_cast<char*>(out.data()),
                                            static_cast<int32_t>(out.size()), units.getBuffer(), units.length(),
                                            &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// Code 128 data with the printer's code-set switches: "{A" before a
// control character, "{B" before other printable text, "{C" before a run of
// at least nine digits, which then goes two digits a byte.
Bytes code128WithCodeSets(const std::string& data) {
    // As an example, "AB123456789" becomes "{B", A, B, "{C", the four bytes 12, 34, 56 and 78,
    // then "{B" and the odd digit 9 as a character.
    enum class Set { None, A, B, C };
    Set set = Set::None;
    Bytes out;
    // The bounds test is part of the check, so looking ahead past the end of the data simply
    // answers false.
    auto isDigit = [&](std::size_t i) { return i < data.size() && data[i] >= '0' && data[i] <= '9'; };
    auto append = [&](const char* text) { out.insert(out.end(), text, text + 2); };
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (set == Set::C) {
            if (isDigit(i) && isDigit(i + 1)) {
                out.push_back(static_cast<std::uint8_t>((data[i] - '0') * 10 + (data[i + 1] - '0')));
                ++i;
                continue;
            }
            // Fewer than two digits are left, so set C cannot go on. Forgetting the set makes the
            // code below write a switch before the next character.
            set = Set::None;
        }
        // The unsigned type matters for the control character test: a byte from 80 up held in a
        // signed char would be negative and pass as one.
        const auto c = static_cast<unsigned char>(data[i]);
        if (isDigit(i)) {
            std::size_t following = 0;
            while (isDigit(i + 1 + following)) ++following;
            // The count leaves out the current digit, so eight following digits mean a run of
            // nine; a run of eight stays in set B.
            if (following >= 8) {
                append("{C");
                set = Set::C;
                // The loop's own increment undoes this step and the same digit is seen again in
                // set C. At index 0 the unsigned value wraps round and comes back to 0.
                --i;  // the digits are taken in pairs above
                continue;
            }
        }
        if (c < 0x20) {
            if (set != Set::A) append("{A");
            set = Set::A;
        } else {
            if (set != Set::B) append("{B");
            set = Set::B;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string EmvDevice3_PrinterUtility::getSelectFontCommand_Generic(const Dictionary& fontDict, bool isSPPro) const {
    struct Field {
        const char* key;
        Limit limit;
        const char* message;
    };
    static constexpr Field kFields[] = {
        {"characterType", {0, 1}, "Invalid mCharacterFont"}, {"width", {0, 7}, "Invalid mWidth"},
        {"height", {0, 7}, "Invalid mHeight"},               {"bold", {0, 1}, "Invalid mBold"},
        {"underline", {0, 1}, "Invalid mUnderline"},
    };
    long long v[5];
    for (std::size_t i = 0; i < 5; ++i) {
        // A missing field counts as 0, which lies in each range, so an empty dictionary selects
        // the plain font at base size. The first bad field in table order ends the call, so no
        // more than one error is reported.
        v[i] = integerOr(fontDict, kFields[i].key, 0);
        if (!kFields[i].limit.holds(v[i])) {
            TriggerCallback_onError(kOutOfRange, kFields[i].message);
            return {};
        }
    }
    // The values are picked by position, so this line must keep the order of kFields.
    const long long characterType = v[0], width = v[1], height = v[2], bold = v[3], underline = v[4];
    // The ranges checked above keep the fields on separate bits: character type on bit 0, bold on
    // bit 3, underline on bit 7. For the SPPro, type 1 with bold and underline gives 89; width 1
    // and height 2 then give 12 in the size byte.
    const unsigned mode = static_cast<unsigned>(bold << 3 | underline << 7 | (isSPPro ? characterType : 0));
    std::string out = "1B21" + printerHexByte(mode) + "1D21" + printerHexByte(static_cast<unsigned>(width << 4 | height));
    if (!isSPPro) {
        const bool isUnicode = fontDict.boolean("isUnicode").valueOr(false);
        out += (isUnicode ? "1D21" : "1B4D") + printerHexByte(static_cast<unsigned>(characterType));
    }
    return out;
}

std::string EmvDevice3_PrinterUtility::getBarcodeCommand_SPPro(const Dictionary& barcodeDict) const {
    // A missing type becomes -1, matches no branch and ends as an invalid barcodeType. Missing
    // parameters become 0, which passes only where the type's range includes 0.
    const long long type = integerOr(barcodeDict, "barcodeType", -1);
    const long long p1 = integerOr(barcodeDict, "SPPro_param1", 0);
    const long long p2 = integerOr(barcodeDict, "SPPro_param2", 0);
    const long long p3 = integerOr(barcodeDict, "SPPro_param3", 0);
    const std::string data = barcodeDict.textOr("barcodeDataString");
    struct Check {
        long long value;
        bool holds;
        const char* message;
    };
    // The checks are listed in parameter order and reporting stops at the first that fails, which
    // keeps it to one callback for a call.
    auto firstFailure = [&](std::initializer_list<Check> checks) -> bool {
        for (const auto& check : checks) {
            if (check.holds) continue;
            TriggerCallback_onError(kOutOfRange, check.message);
            return true;
        }
        return false;
    };
    const bool isByte3 = Limit{0, 255}.holds(p3);
    // The type decides the command form: 0 to 7, 72 and 73 go to getBarcodeCommand1, and 100 to
    // 102 go to getBarcodeCommand2. Each family has its own parameter ranges.
    if ((type >= 0 && type <= 7) || type == 72 || type == 73) {
        if (firstFailure({{p1, Limit{2, 6}.holds(p1), "Invalid param1 (1D Barcode)"},
                          {p2, Limit{1, 255}.holds(p2), "Invalid param2 (1D Barcode)"},
                          {p3, Limit{0, 3}.holds(p3), "Invalid param3 (1D Barcode)"}}))
            return {};
        const Bytes encoded = type == 73 ? code128WithCodeSets(data) : Bytes(data.begin(), data.end());
        // The size is taken after the code-set switches are added, since those bytes are sent too:
        // 253 letters plus "{B" just fit, 254 do not. Types 0 to 7 send no length and are not
        // limited here.
        if ((type == 72 || type == 73) && encoded.size() > 255) {
            // The length travels as one byte.
            TriggerCallback_onError(kOutOfRange, "Invalid data length (1D Barcode)");
            return {};
        }
        return getBarcodeCommand1(static_cast<int>(type), encoded, static_cast<int>(p1), static_cast<int>(p2),
                                  static_cast<int>(p3));
    }
    bool failed = false;
    if (type == 100) {
        failed = firstFailure({{p1, Limit{1, 30}.holds(p1), "Invalid param1 (PDF417)"},
                               {p2, Limit{0, 8}.holds(p2), "Invalid param2 (PDF417)"},
                               {p3, isByte3, "Invalid param3 (PDF417)"}});
    } else if (type == 101) {
        // The second parameter may be 0 or 8 to 144, so leaving it out passes while 1 to 7 are
        // refused.
        failed = firstFailure({{p1, Limit{0, 144}.holds(p1), "Invalid param1 (DATAMATRIX)"},
                               {p2, p2 == 0 || Limit{8, 144}.holds(p2), "Invalid param2 (DATAMATRIX)"},
                               {p3, isByte3, "Invalid param3 (DATAMATRIX)"}});
    } else if (type == 102) {
        failed = firstFailure({{p1, Limit{0, 30}.holds(p1), "Invalid param1 (QRCODE)"},
                               {p2, p2 == 72 || p2 == 76 || p2 == 77 || p2 == 81, "Invalid param2 (QRCODE)"},
                               {p3, Limit{1, 255}.holds(p3), "Invalid param3 (QRCODE)"}});
    } else {
        TriggerCallback_onError(kOutOfRange, "Invalid barcodeType (" + std::to_string(type) + ")");
        return {};
    }
    if (failed) return {};
    // The 2D command carries its length in two bytes, which hold at most 65535.
    if (data.size() > 0xFFFF) {
        TriggerCallback_onError(kOutOfRange, "Invalid data length (2D Barcode)");
        return {};
    }
    return getBarcodeCommand2(data, static_cast<int>(type), static_cast<int>(p1), static_cast<int>(p2),
                              static_cast<int>(p3));
}

// This method checks nothing itself; direct callers must keep the ranges and the 255-byte limit
// that getBarcodeCommand_SPPro applies.
std::string EmvDevice3_PrinterUtility::getBarcodeCommand1(int barcodeType, const Bytes& data, int param1, int param2,
                                                          int param3) const {
    std::string out = "1D77" + printerHexByte(static_cast<unsigned>(param1)) + "1D68" +
                      printerHexByte(static_cast<unsigned>(param2)) + "1D48" +
                      printerHexByte(static_cast<unsigned>(param3)) + "1D6B" +
                      printerHexByte(static_cast<unsigned>(barcodeType));
    // Types 72 and 73 send a length byte before the data; the others end the data with a zero
    // byte. Type 4 with "123" ends in 6B 04 31 32 33 00, and type 73 with "{BA1" in 6B 49 04 7B 42
    // 41 31.
    const bool counted = barcodeType == 72 || barcodeType == 73;
    if (counted) out += printerHexByte(static_cast<unsigned>(data.size()));
    platform::appendHex(out, data);
    if (!counted) out += "00";
    return out;
}

std::string EmvDevice3_PrinterUtility::getBarcodeCommand2(const std::string& text, int barcodeType, int param1,
                                                          int param2, int param3) const {
    // Types 100, 101 and 102 are sent as 00, 01 and 02, so a direct caller must not pass a smaller
    // type. Type 102 with parameters 5, 77 and 4 and the text "AB" gives 1D5A02 1B5A 05 4D 04 0200
    // 4142.
    std::string out = "1D5A" + printerHexByte(static_cast<unsigned>(barcodeType - 100)) + "1B5A" +
                      printerHexByte(static_cast<unsigned>(param1)) + printerHexByte(static_cast<unsigned>(param2)) +
                      printerHexByte(static_cast<unsigned>(param3)) + printerHexLength(text.size());
    platform::appendHex(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return out;
}

std::string EmvDevice3_PrinterUtility::getUnicodeCommand_SPPro(const std::string& text, int charset) const {
    if (charset == 1 || charset == 2) return "1C4300" + platform::hexFromBytes(encodeText(text, "GB18030")) + "1C2E";
    if (charset == 3) return "1C4302" + platform::hexFromBytes(encodeText(text, "EUC-KR")) + "1C2E";
    return "1C2E1B7410" + platform::hexFromBytes(encodeText(text, "windows-1252"));
}

namespace {

Bytes oneCharacterBytes(const std::string& character, const std::string& encoding) {
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(character);
    if (units.length() == 0) return {};
    std::string first;
    // Cutting to one code unit splits a character above U+FFFF, and the lone half turns into
    // U+FFFD on the way through UTF-8.
    icu::UnicodeString(units, 0, 1).toUTF8String(first);
    return encodeText(first, encoding.empty() ? "UTF-16BE" : encoding.c_str());
}

}  // namespace

std::string EmvDevice3_PrinterUtility::getUnicodeStringWithOneCharacter(const std::string& character,
                                                                        bool isRemovedFirstUnicdeCodeFormatByte,
                                                                        const std::string& encoding,
                                                                        bool isReverseByte) const {
    Bytes bytes = oneCharacterBytes(character, encoding);
    // Reversal works on whole bytes before they are written as hex: "A" gives 0041 by default and
    // 4100 reversed.
    if (isReverseByte) std::reverse(bytes.begin(), bytes.end());
    std::string out = isRemovedFirstUnicdeCodeFormatByte ? "" : "\\u";
    // Two hex digits and the terminating null fill this buffer exactly.
    char buffer[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", b);
        out += buffer;
    }
    return out;
}

int EmvDevice3_PrinterUtility::getUnicodeIntValueWithOneCharacter(const std::string& character) const {
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(character);
    // Empty text gives 0. The raw code unit is returned, so U+1F600 answers its first half D83D,
    // or 55357, where the overload with an encoding sees U+FFFD.
    return units.length() == 0 ? 0 : units.charAt(0);
}

long long EmvDevice3_PrinterUtility::getUnicodeIntValueWithOneCharacter(const std::string& character,
                                                                        const std::string& encoding) const {
    long long value = 0;
    // The first byte is the most significant: the euro sign is 20 AC in UTF-16BE and gives 8364,
    // but the single byte 80 in windows-1252 and gives 128. No bytes give 0.
    for (std::uint8_t b : oneCharacterBytes(character, encoding)) value = (value << 8) | b;
    return value;
}

}  // namespace trovix
