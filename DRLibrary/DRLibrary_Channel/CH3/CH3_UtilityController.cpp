/*
 * Converts between bytes, hex text and characters, and builds TLV items, padding, bit descriptions
 * and cipher calls on top of that. Most hex-text operations go through hexStringToBytes() and back
 * through nsDataToHexString(), so the way those treat odd or bad digits carries over to them. Hex
 * parsing never fails: a bad digit gives a zero or partial byte, and callers that need strict
 * input have to ask isValidHexString() first. No method here keeps state in the shared object; the
 * settings methods at the end write to and read from the user defaults.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_AES.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DES_SC.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"
#include "Platform/Text/DateFormatter.h"
#include "Platform/App/DeviceInfo.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Records/Hex.h"
#include "Platform/Crypto/RandomSource.h"
#include "Platform/Storage/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace trovix {

using platform::Bytes;

namespace {

// The value of a pair of characters read as a hexadecimal number: its leading
// hex digits, 0 when it has none.
std::uint8_t pairValue(char high, char low) {
    // "4A" gives 0x4A, "4G" gives 0x04 because the lone digit is not shifted up, and "G4" gives 0.
    const int h = platform::hexDigitValue(high);
    if (h < 0) return 0;
    const int l = platform::hexDigitValue(low);
    if (l < 0) return static_cast<std::uint8_t>(h);
    return static_cast<std::uint8_t>((h << 4) | l);
}

// Line breaks are not trimmed. Once a first character has been found, a last one exists too, so
// only the first search needs a test.
std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The low byte of v as two hex digits.
std::string hex2(unsigned v) {
    // The mask lets callers pass a wider value shifted into place: 0x1234 gives "34", and 0x1234
    // >> 8 gives "12".
    const auto byte = static_cast<std::uint8_t>(v & 0xFFu);
    return platform::hexFromBytes(&byte, 1);
}

// Leading decimal digits as a number (like reading an integer from text: an
// optional sign, then digits); 0 when there are none.
long long leadingInteger(const std::string& text) {
    // " -12x" gives -12, "08" gives 8 and "A5" gives 0.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // Steps over either sign and remembers only a minus.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Further digits are dropped once the value reaches 100000000000, so it stays below ten
        // times that and cannot overflow. Such a result is not exact, but it is still large enough
        // to fail a range test.
        if (v < 100000000000LL) v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

// The UTF-16 units of a UTF-8 text; a byte that does not start a valid
// sequence counts as the unit of its own value.
std::vector<std::uint16_t> utf16Units(const std::string& text) {
    std::vector<std::uint16_t> units;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        unsigned cp = c;
        std::size_t len = 1;
        // The first byte fixes the sequence length and gives the top bits of the code point. Bytes
        // that cannot start a sequence, such as 0x80 or 0xC0, keep length 1 and their own value.
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        // A sequence cut off by the end of the text is invalid; the test also keeps the loop below
        // from reading past the end.
        bool ok = len == 1 || i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            // Only this one byte is used up, so the bytes after it get their own chance to start a
            // sequence.
            units.push_back(static_cast<std::uint16_t>(c));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Values above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
            // splits into 0xD83D and 0xDE00.
            cp -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(cp));
        }
        i += len;
    }
    return units;
}

// Each byte is taken as the code point of the same value, so 0xE9 becomes the two bytes C3 A9 and
// the text can be longer than the input.
std::string latin1ToUtf8(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string lengthBytesHex(std::size_t n) {
    // Short lengths are one byte. 127 has a long form of its own, "82007F", so this limit must
    // stay at 126.
    if (n <= 126) return hex2(static_cast<unsigned>(n));
    if (n == 127) return "82007F";
    // 200 gives "81C8" and 300 gives "82012C"; the longest form has room for lengths up to 65535.
    if (n <= 255) return "81" + hex2(static_cast<unsigned>(n));
    return "82" + hex2(static_cast<unsigned>(n >> 8)) + hex2(static_cast<unsigned>(n));
}

// The date in the device's time zone, with the pattern, in the fixed POSIX
// locale.
std::string formatDate(const platform::Date& date, const std::string& pattern) {
    // The fixed locale keeps weekday names and AM/PM marks the same whatever language and clock
    // setting the user has chosen.
    platform::DateFormatter formatter;
    formatter.setLocale(platform::Locale::posixLocale());
    formatter.setDateFormat(pattern);
    return formatter.stringFromDate(date);
}

// One row for each byte, with the columns running from bit 8 down to bit 1. decodeBits() finds a
// name by position, so an entry may not be moved or left out; unused bits need their "RFU".
const char* const kTvrNames[5][8] = {
    {"Offline data authentication was not performed", "SDA failed", "ICC data missing",
     "Card appears on terminal exception file", "DDA failed", "CDA failed", "SDA Selected", "RFU"},
    {"ICC and terminal have different application versions", "Expired application",
     "Application not yet effective", "Requested service not allowed for card product", "New card", "RFU", "RFU",
     "RFU"},
    {"Cardholder verification was not successful", "Unrecognised CVM", "PIN Try Limit exceeded",
     "PIN entry required and PIN pad not present or not working",
     "PIN entry required, PIN pad present, but PIN was not entered", "Online PIN entered", "RFU", "RFU"},
    {"Transaction exceeds floor limit", "Lower consecutive offline limit exceeded",
     "Upper consecutive offline limit exceeded", "Transaction selected randomly for online processing",
     "Merchant forced transaction online", "RFU", "RFU", "RFU"},
    {"Default TDOL used", "Issuer authentication failed", "Script processing failed before final GENERATE AC",
     "Script processing failed after final GENERATE AC", "RFU", "RFU", "RFU", "RFU"},
};

// Same layout as the table above, for two bytes.
const char* const kTsiNames[2][8] = {
    {"Offline data authentication was performed", "Cardholder verification was performed",
     "Card risk management was performed", "Issuer authentication was performed",
     "Terminal risk management was performed", "Script processing was performed", "RFU", "RFU"},
    {"RFU", "RFU", "RFU", "RFU", "RFU", "RFU", "RFU", "RFU"},
};

// The table fixes how many bytes are looked at; further ones are ignored and missing ones give no
// lines. With the first table, a first byte of 0x40 gives "Byte 1 Bit 7 SDA failed", taken from
// column 8 - 7 = 1.
template <std::size_t Rows>
std::vector<std::string> decodeBits(const Bytes& bytes, const char* const (&names)[Rows][8]) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < bytes.size() && i < Rows; ++i) {
        for (int bit = 8; bit >= 1; --bit) {
            if (bytes[i] & (1u << (bit - 1))) {
                out.push_back("Byte " + std::to_string(i + 1) + " Bit " + std::to_string(bit) + " " +
                              names[i][8 - bit]);
            }
        }
    }
    return out;
}

// Numeric comparison of version texts: runs of digits compare as numbers,
// other characters one by one. Negative, zero or positive.
int compareNumeric(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9';
        const bool db = b[j] >= '0' && b[j] <= '9';
        // Runs are compared whole, so "10.2" comes after "9.5" although '1' sorts before '9'.
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
            std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // Leading zeros do not count: "007" equals "7". A run of zeros alone finds no other
            // digit, and std::min then erases all of it, so "0" and "00" are equal too.
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. Nothing is converted, so a run can be as long as it likes.
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (na != nb) return na < nb ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            // Compared as unsigned, so that bytes above 0x7F sort after ASCII whether char is
            // signed or not.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // When one text is the beginning of the other, the longer one is larger: "16.0" comes after
    // "16".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Created on the first call; C++ makes that creation happen once even when threads race for it.
CH3_UtilityController& CH3_UtilityController::sharedController() {
    static CH3_UtilityController instance;
    return instance;
}

// ------------------------------------------------------------- hex and bytes

Bytes CH3_UtilityController::hexStringToBytes(const std::string& text, bool trimBlanks) const {
    // The trimmed copy has its own variable because t only refers to it; without trimming, t
    // refers to the argument and nothing is copied.
    const std::string trimmed = trimBlanks ? trimSpacesAndTabs(text) : std::string();
    const std::string& t = trimBlanks ? trimmed : text;
    if (t.empty()) return {};
    Bytes out;
    out.reserve((t.size() + 1) / 2);
    // For an odd count i starts the pair loop at 1, which leaves an even number of characters:
    // "ABC" gives 0A BC.
    std::size_t i = 0;
    // An odd count reads as if led by a 0, so the first digit is a byte alone.
    if (t.size() % 2 == 1) out.push_back(pairValue('0', t[i++]));
    for (; i + 1 < t.size(); i += 2) out.push_back(pairValue(t[i], t[i + 1]));
    return out;
}

std::string CH3_UtilityController::nsDataToHexString(const Bytes& data) const { return platform::hexFromBytes(data); }

// A count beyond the data is held to its size, and zero or less gives an empty text.
std::string CH3_UtilityController::convertUnsignedCharArrayToString(const Bytes& data, int count) const {
    if (count <= 0) return {};
    return platform::hexFromBytes(data.data(), std::min(data.size(), static_cast<std::size_t>(count)));
}

// Only the first byte counts: "1A2B" gives 0x1A. An empty text gives 0, the same as "00".
std::uint8_t CH3_UtilityController::hexStringToUnsignedChar(const std::string& text) const {
    const Bytes b = hexStringToBytes(text);
    return b.empty() ? 0 : b[0];
}

Bytes CH3_UtilityController::hexStringToUnsignedCharArray(const std::string& text) const {
    return hexStringToBytes(text);
}

Bytes CH3_UtilityController::getUnsignedCharArray(int count) const {
    // The round brackets choose the constructor that takes a size and a fill value; a negative
    // count gives no bytes.
    return Bytes(count > 0 ? static_cast<std::size_t>(count) : 0, 0);
}

// Stops at the first character that is not a hex digit, so "1G" gives 1 and "G1" gives 0. Beyond
// eight digits the oldest are shifted out and the last eight remain.
std::uint32_t CH3_UtilityController::hexStringToInt(const std::string& text) const {
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = platform::hexDigitValue(c);
        if (d < 0) break;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

// Reverses the order of the digit pairs, not of the digits: "1234" gives "3412". An odd text gets
// a leading 0 first, so "123" becomes "0123" and then "2301".
std::string CH3_UtilityController::littleEndianHexStringToBigEndianHexString(const std::string& text) const {
    std::string t = text;
    if (t.size() % 2 == 1) t.insert(t.begin(), '0');
    std::string out;
    out.reserve(t.size());
    // The count is even by now, so i ends exactly at 0 and the unsigned value never goes below it.
    for (std::size_t i = t.size(); i >= 2; i -= 2) out.append(t, i - 2, 2);
    return out;
}

// "0100" is turned into "0001" and read as 1.
std::uint32_t CH3_UtilityController::littleEndianHexStringToInt(const std::string& text) const {
    return hexStringToInt(littleEndianHexStringToBigEndianHexString(text));
}

// Only the low byte of each UTF-16 unit is kept. Characters up to 0xFF survive the way back
// through hexStringToAscii(); 0x20AC becomes "AC" and does not.
std::string CH3_UtilityController::asciiStringToHexString(const std::string& text) const {
    std::string out;
    for (std::uint16_t unit : utf16Units(text)) out += hex2(unit & 0xFFu);
    return out;
}

// Every pair is one character. Unlike in hexStringToBytes(), a single digit left at the end is
// dropped: "414" gives "A".
std::string CH3_UtilityController::hexStringToAscii(const std::string& hex) const {
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(pairValue(hex[i], hex[i + 1]));
    return latin1ToUtf8(bytes);
}

// An empty text passes; blanks do not, not even at the ends.
bool CH3_UtilityController::isValidHexString(const std::string& text) const {
    if (text.size() % 2 != 0) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return platform::hexDigitValue(c) >= 0; });
}

// The result has the length of a. A longer b is used only in part, and a shorter b gives an empty
// result.
Bytes CH3_UtilityController::XOR(const Bytes& a, const Bytes& b) const {
    if (b.size() < a.size()) return {};
    Bytes out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
    return out;
}

// The order of the arguments matters when the lengths differ: "0F" with "F0FF" gives "FF", while
// the reverse gives an empty text.
std::string CH3_UtilityController::XOR(const std::string& hexA, const std::string& hexB) const {
    return nsDataToHexString(XOR(hexStringToBytes(hexA), hexStringToBytes(hexB)));
}

std::vector<std::string> CH3_UtilityController::splitHexStringIntoXbyteArray(const std::string& hex, int n) const {
    std::vector<std::string> out;
    // A piece size of 0 would keep the loop below from moving on.
    if (n <= 0) return out;
    // n counts bytes, so a piece is 2n characters. The last one may be shorter: "AABBCC" with n =
    // 2 gives "AABB" and "CC".
    const std::size_t piece = static_cast<std::size_t>(n) * 2;
    for (std::size_t i = 0; i < hex.size(); i += piece) out.push_back(hex.substr(i, piece));
    return out;
}

std::vector<Bytes> CH3_UtilityController::splitNSDataIntoXbyteArray(const Bytes& data, int n) const {
    std::vector<Bytes> out;
    if (n <= 0) return out;
    const std::size_t piece = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < data.size(); i += piece) {
        // Holds the last piece to the end of the data.
        const std::size_t end = std::min(data.size(), i + piece);
        out.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// n counts bytes: the text has 2n digits, each drawn separately.
std::string CH3_UtilityController::getRandomHexString(int n) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    if (n <= 0) return out;
    auto source = platform::RandomSource::shared();
    out.reserve(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < 2 * n; ++i) out.push_back(kDigits[source->uniform(16)]);
    return out;
}

// The first character is the highest bit, so "101" gives 0xA0. Characters other than '1' count as
// 0, and those after the eighth are ignored.
std::uint8_t CH3_UtilityController::convertBitStringToUnsignedChar(const std::string& bits) const {
    std::uint8_t v = 0;
    for (std::size_t i = 0; i < 8 && i < bits.size(); ++i)
        if (bits[i] == '1') v |= static_cast<std::uint8_t>(0x80u >> i);
    return v;
}

// ------------------------------------------------------------- integers

Bytes CH3_UtilityController::convertIntTo1ByteData(int value) const {
    // Keeps the low 8 bits: 300 gives 2C.
    return Bytes{static_cast<std::uint8_t>(value & 0xFF)};
}

// High byte first, 300 giving 01 2C; bits above the low 16 are dropped.
Bytes CH3_UtilityController::convertIntTo2ByteData(int value) const {
    return Bytes{static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
}

std::string CH3_UtilityController::convertIntTo2ByteString(int value) const {
    return hex2(static_cast<unsigned>(value) >> 8) + hex2(static_cast<unsigned>(value));
}

// The unsigned copy makes the shifts well defined for negative values: -1 gives "FFFFFFFF".
std::string CH3_UtilityController::convertIntTo4ByteString(int value) const {
    const auto v = static_cast<std::uint32_t>(value);
    return hex2(v >> 24) + hex2(v >> 16) + hex2(v >> 8) + hex2(v);
}

// Low byte first: 300 gives "2C010000".
std::string CH3_UtilityController::convertIntTo4ByteString_LittleEndian(int value) const {
    const auto v = static_cast<std::uint32_t>(value);
    return hex2(v) + hex2(v >> 8) + hex2(v >> 16) + hex2(v >> 24);
}

// Uses as few whole bytes as the value needs, so 300 gives "012C"; a negative value takes all
// four.
std::string CH3_UtilityController::convertIntToHexString(int value) const {
    if (value < 0) return convertIntTo4ByteString(value);
    auto v = static_cast<std::uint32_t>(value);
    std::string out;
    // The body runs at least once, so 0 gives "00" and not an empty text.
    do {
        out.insert(0, hex2(v & 0xFF));
        v >>= 8;
    } while (v != 0);
    return out;
}

// "12" gives "0102". A character that is not a digit still takes its byte, as "00", so positions
// are kept.
std::string CH3_UtilityController::convertIntToByteString_OneDigitToOneByte(const std::string& digits) const {
    std::string out;
    for (char c : digits) out += hex2(c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : 0u);
    return out;
}

// Fills up but never cuts: a text that already has count characters or more comes back unchanged.
std::string CH3_UtilityController::addLeadingZeroWithTotalNumberOfDigit(int count, const std::string& text) const {
    std::string out = text;
    if (count > 0 && out.size() < static_cast<std::size_t>(count)) out.insert(0, static_cast<std::size_t>(count) - out.size(), '0');
    return out;
}

std::string CH3_UtilityController::addPaddingZero(const std::string& text, int n) const {
    if (n <= 0) return text;
    const std::size_t step = static_cast<std::size_t>(n);
    // A text that is already a multiple of n still gets n more zeros: with n = 4, "123" gives
    // "1230" and "1234" gives "12340000".
    return text + std::string(step - text.size() % step, '0');
}

// ------------------------------------------------------------- TLV

std::optional<Bytes> CH3_UtilityController::getTlvData(const std::string& tag, const std::string& value) const {
    return getTlvData(tag, hexStringToBytes(value));
}

// Tag, length and value are put one after the other; tag "5A" with a value of 2 bytes starts 5A
// 02. The tag is not checked.
std::optional<Bytes> CH3_UtilityController::getTlvData(const std::string& tag, const Bytes& value) const {
    Bytes out = hexStringToBytes(tag);
    const Bytes length = hexStringToBytes(lengthBytesHex(value.size()));
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::optional<Bytes> CH3_UtilityController::getTlvData(const std::string& tag, const platform::Value& value) const {
    // A null value is encoded as an item of length 0, which is different from the missing result
    // for types that cannot be encoded.
    if (value.isNull()) return getTlvData(tag, std::string());
    if (const auto* t = value.ifText()) return getTlvData(tag, *t);
    if (const auto* b = value.ifBytes()) return getTlvData(tag, *b);
    // Neither text nor bytes: nothing to encode.
    return std::nullopt;
}

// One unsuitable entry makes the whole result empty, so no partial list gets out. An empty
// dictionary gives the same empty text.
std::string CH3_UtilityController::encodeTlv(const platform::Dictionary& tags) const {
    std::string out;
    for (const auto& [tag, value] : tags) {
        const std::string* text = value.ifText();
        // An odd digit count is refused here because hexStringToBytes() would accept it and put a
        // 0 in front.
        if (tag.size() % 2 != 0 || !text || trimSpacesAndTabs(*text).size() % 2 != 0) return {};
        const auto item = getTlvData(tag, *text);
        if (!item) return {};
        out += platform::hexFromBytes(*item);
    }
    return out;
}

std::vector<std::string> CH3_UtilityController::decodeTlv_TemplateTag61(const std::string& hex) {
    std::vector<std::string> out;
    const auto& util = sharedController();
    std::size_t p = 0;
    // Each item is one tag byte, one length byte and its value; a rest of four
    // characters or fewer holds no further value.
    while (hex.size() - p > 4) {
        // The tag's two digits are stepped over and not reported: "50024142" has length 2 and
        // gives "4142".
        const std::size_t n = util.hexStringToInt(hex.substr(p + 2, 2));
        // The loop condition guarantees these four characters, so p stays within the text and each
        // round makes progress.
        p += 4;
        if (hex.size() - p >= 2 * n) {
            out.push_back(hex.substr(p, 2 * n));
            p += 2 * n;
        }
    }
    return out;
}

std::vector<std::string> CH3_UtilityController::decodeTagsString(const std::string& hex) const {
    std::vector<std::string> out;
    const Bytes b = hexStringToBytes(hex);
    std::size_t p = 0;
    while (p < b.size()) {
        const std::size_t start = p;
        // When the low five bits are all set the tag goes on in the next byte, and every further
        // byte with its top bit set announces one more. 9F 02 95 is therefore read as "9F02" and
        // "95".
        if ((b[p] & 0x1F) == 0x1F) {
            ++p;
            while (p < b.size() && (b[p] & 0x80)) ++p;
            // Takes in the closing byte, whose top bit is clear. A tag cut off by the end of the
            // text is reported with the bytes it has.
            if (p < b.size()) ++p;
        } else {
            // A zero byte in the place of a tag ends the list, so zero filler gives no entries.
            if (b[p] == 0x00) break;
            ++p;
        }
        out.push_back(platform::hexFromBytes(b.data() + start, p - start));
    }
    return out;
}

// True for exactly the text "00"; "0", "0000" and an empty text give false.
bool CH3_UtilityController::getBoolTagValue_DF35_DE(const std::string& text) const { return text == "00"; }

// ------------------------------------------------------------- padding

std::string CH3_UtilityController::appendPKCS7Padding(const std::string& hex) const {
    // k runs from 1 to 8: 5 bytes get "030303", and a length that is already a multiple of 8 gets
    // eight more bytes of "08", so there is always padding to remove.
    const std::size_t k = 8 - (hex.size() / 2) % 8;
    std::string out = hex;
    for (std::size_t i = 0; i < k; ++i) out += hex2(static_cast<unsigned>(k));
    return out;
}

std::string CH3_UtilityController::removePKCS7Padding(const std::string& hex) const {
    // With fewer than two characters, size() - 2 would wrap around.
    if (hex.size() <= 1) return hex;
    // The count is read as a decimal number ("08" is 8); the pad bytes are not
    // checked, as the reader's frames expect.
    const long long k = leadingInteger(hex.substr(hex.size() - 2));
    // A count of zero, or one larger than the text, is not padding, and the text comes back
    // unchanged. "0102030405030303" ends in 03 and loses three bytes.
    if (k <= 0 || static_cast<std::size_t>(k) > hex.size() / 2) return hex;
    return hex.substr(0, hex.size() - 2 * static_cast<std::size_t>(k));
}

Bytes CH3_UtilityController::appendPKCS7PaddingWithData(const Bytes& data) const {
    // The same padding as the hex form, added to the bytes directly.
    const std::size_t k = 8 - data.size() % 8;
    Bytes out;
    out.reserve(data.size() + k);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), k, static_cast<std::uint8_t>(k));
    return out;
}

// Takes the way through hex so that both forms follow the same rules, including the one that
// leaves unpadded data unchanged.
Bytes CH3_UtilityController::removePKCS7PaddingWithData(const Bytes& data) const {
    return hexStringToBytes(removePKCS7Padding(nsDataToHexString(data)));
}

// Adds 1 to 8 zero bytes, a full 8 when the length already fits. The zeros carry no count, so the
// original length has to be known from elsewhere.
std::string CH3_UtilityController::appendZeroPadding(const std::string& hex) const {
    const std::size_t k = 8 - (hex.size() / 2) % 8;
    return hex + std::string(2 * k, '0');
}

// The byte form of the same rule: 5 bytes grow to 8, and 8 grow to 16.
Bytes CH3_UtilityController::appendZeroPaddingWithData(const Bytes& data) const {
    Bytes out = data;
    out.insert(out.end(), 8 - data.size() % 8, 0);
    return out;
}

std::string CH3_UtilityController::appendPadding(const std::string& hex, const std::string& paddingString) const {
    if (hex.size() % 8 == 0) return hex;
    const std::size_t times = 8 - (hex.size() / 2) % 8;
    std::string out = hex;
    for (std::size_t i = 0; i < times; ++i) out += paddingString;
    return out;
}

// The target is in bytes, not characters: "AABB" with 4 gives "AABB0000". Longer text is not cut.
std::string CH3_UtilityController::appendUsbZeroPadding(const std::string& hex, int targetLength) const {
    std::string out = hex;
    if (targetLength > 0) {
        while (out.size() / 2 < static_cast<std::size_t>(targetLength)) out += "00";
    }
    return out;
}

// ------------------------------------------------------------- texts

bool CH3_UtilityController::isNumeric(const std::string& text) {
    // Signs and blanks are refused, but the place and number of the points are not checked, and an
    // empty text passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool CH3_UtilityController::isInteger(const std::string& text) const {
    return text.find('.') == std::string::npos && isNumeric(text);
}

bool CH3_UtilityController::isValidMonth(const std::string& text) const {
    // Needed first, because leadingInteger() would read "5x" as 5. An empty text gets through this
    // test but then reads as 0 and fails the range.
    if (!isNumeric(text)) return false;
    const long long v = leadingInteger(text);
    return v >= 1 && v <= 12;
}

// The month is not known here, so 31 passes for each of them.
bool CH3_UtilityController::isValidDay(const std::string& text) const {
    if (!isNumeric(text)) return false;
    const long long v = leadingInteger(text);
    return v >= 1 && v <= 31;
}

// An empty part counts as not contained, although find() would report it at position 0.
bool CH3_UtilityController::isContainString(const std::string& text, const std::string& part) const {
    return !part.empty() && text.find(part) != std::string::npos;
}

// Matches do not overlap: "aa" is counted once in "aaa". An empty part is turned away first, since
// the search would never move forward.
int CH3_UtilityController::countOccurencesOfString(const std::string& text, const std::string& part) const {
    if (part.empty()) return 0;
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

// The part comes first here, the reverse of isContainString(). The index counts bytes, and -1 also
// stands for an empty part.
int CH3_UtilityController::indexOf(const std::string& part, const std::string& text) const {
    if (part.empty()) return -1;
    const auto p = text.find(part);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

// The start must lie inside the text, so for length 5 the range 3, 2 is valid, while 5, 0 is not
// although it is empty.
bool CH3_UtilityController::isValidSubstringRange(long long length, long long from, long long count) const {
    return from >= 0 && count >= 0 && from + count <= length && from < length;
}

std::string CH3_UtilityController::substringLastCharacter(const std::string& text) {
    if (text.empty()) return {};
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return text.substr(start);
}

std::string CH3_UtilityController::replaceStringWithOriginalString(const std::string& text, const std::string& find,
                                                                   const std::string& replace) const {
    // An empty search text would match at the same place for ever.
    if (find.empty()) return text;
    std::string out;
    std::size_t p = 0;
    for (std::size_t q = text.find(find); q != std::string::npos; q = text.find(find, p)) {
        out.append(text, p, q - p);
        out += replace;
        // The search goes on after the match in the original text, so inserted text is not
        // searched again: "a" replaced by "aa" ends normally.
        p = q + find.size();
    }
    out.append(text, p, std::string::npos);
    return out;
}

std::string CH3_UtilityController::insertStringAtPosition(const std::string& text, const std::string& insert,
                                                          int index) const {
    // An empty text stays empty; the insert is not added to it.
    if (text.empty()) return {};
    // Positions outside the text are moved to its nearest end. They count bytes.
    const std::size_t at = index <= 0 ? 0 : std::min(text.size(), static_cast<std::size_t>(index));
    std::string out = text;
    out.insert(at, insert);
    return out;
}

bool CH3_UtilityController::isValidClass(const platform::Dictionary& dict, const std::string& key,
                                         platform::ValueType type) {
    const platform::Value* v = dict.get(key);
    // A missing key is accepted; only a value that is present with another type is refused.
    return !v || v->type() == type;
}

std::string CH3_UtilityController::getChannelStatusDesc(int status) const {
    switch (status) {
    case 0: return "Success";
    case 1: return "CrcError";
    case 2: return "LengthError";
    case 3: return "DecryptionError";
    case 4: return "Timeout";
    case 5: return "ChannelBufferFull";
    case 6: return "BlockIndexError";
    case 7: return "ChannelAckError";
    default: return "Unknown";
    }
}

// Looks at up to five bytes: "4000000000" gives the single line "Byte 1 Bit 7 SDA failed".
std::vector<std::string> CH3_UtilityController::decodeTag95(const std::string& hex) const {
    return decodeBits(hexStringToBytes(hex), kTvrNames);
}

// Looks at up to two bytes: "8000" gives "Byte 1 Bit 8 Offline data authentication was performed".
std::vector<std::string> CH3_UtilityController::decodeTag9B(const std::string& hex) const {
    return decodeBits(hexStringToBytes(hex), kTsiNames);
}

std::string CH3_UtilityController::convertDictToString(const platform::Dictionary& dict) const {
    std::vector<std::string> keys = dict.keys();
    auto lower = [](std::string s) {
        // The parameter is unsigned char because std::tolower is undefined for negative values.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    // Sorted without regard to case; the stable sort leaves keys that differ only in case in the
    // dictionary's order.
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    std::string out;
    for (const auto& key : keys) {
        const std::string* text = dict.get(key)->ifText();
        // The line break comes before each entry, so any non-empty result starts with one. The
        // pointer from get() is valid because the key came from the dictionary itself.
        out = out + "\n" + key + ": " + (text ? *text : std::string("Unhandle class"));
    }
    return out;
}

// Each line gets a break and a blank in front of it, so the first one starts on a new line of its
// own.
std::string CH3_UtilityController::getMultipleLineLog(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out = out + "\n " + line;
    return out;
}

// ------------------------------------------------------------- digest

std::string CH3_UtilityController::sha1(const std::string& text, bool isAsciiInput) const {
    // The flag changes what is hashed: "41" is two characters as text but the single byte 0x41 as
    // hex.
    const Bytes digest = isAsciiInput ? platform::Digest::hash(platform::DigestAlgorithm::SHA1, text)
                                      : platform::Digest::sha1(hexStringToBytes(text));
    return platform::hexFromBytes(digest);
}

// ------------------------------------------------------------- device and time

float CH3_UtilityController::getIPhoneInternalModelNumber() {
    const std::string machine = platform::DeviceInfo::machineName();
    const auto comma = machine.find(',');
    // The name must have at least six characters before the comma, which makes the cut at 6 below
    // valid.
    if (comma == std::string::npos || comma <= 5) return 0;
    std::string head = machine.substr(0, 6);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head != "iphone") return 0;
    std::string number = machine.substr(6);
    // "iPhone14,5" becomes "14.5", which then reads as a number with the model as its whole part.
    std::replace(number.begin(), number.end(), ',', '.');
    float v = 0;
    // std::from_chars ignores the locale, so the point is always the decimal mark.
    const auto result = std::from_chars(number.data(), number.data() + number.size(), v);
    return result.ec == std::errc() ? v : 0.0f;
}

// Devices that are not iPhones have the number 0 and so fall into the 0x10 case.
std::uint8_t CH3_UtilityController::getVolumeByteByIPhoneModelNumber() {
    return getIPhoneInternalModelNumber() >= 10.0f ? 0x00 : 0x10;
}

bool CH3_UtilityController::isIpad() const { return startsWith(platform::DeviceInfo::model(), "iPad"); }

bool CH3_UtilityController::isIpadPro() const {
    const std::string machine = platform::DeviceInfo::machineName();
    // The length test comes first so that machine[4] exists.
    if (machine.size() <= 4 || !startsWith(machine, "iPad")) return false;
    const char c = machine[4];
    // Only the first character of the number is looked at: "iPad8,1" gives true and "iPad5,3"
    // gives false.
    return c > '5' && c <= '9';
}

// The detail of the versions counts: a system version "16.0" satisfies "16", but "16" does not
// satisfy "16.0".
bool CH3_UtilityController::isIosVersionLargerOrEqual(const std::string& version) const {
    return compareNumeric(platform::DeviceInfo::systemVersion(), version) >= 0;
}

std::string CH3_UtilityController::getDateString(const platform::Date& date) const {
    // The hours run from 1 to 12, so the mark at the end is needed to tell 01:05 in the night from
    // 13:05.
    return formatDate(date, "yyyy-MM-dd EEE hh:mm:ss a");
}

std::string CH3_UtilityController::getCurrentTimeString(const std::string& format) const {
    // Without a format the text has minutes, seconds and milliseconds, but no hour or date.
    return formatDate(platform::Date::now(), format.empty() ? "mm:ss.SSS" : format);
}

int CH3_UtilityController::getRandomNumberWithRange(int a, int b) const {
    // An empty or reversed range gives a without drawing a number, so the span below is at least
    // 1.
    if (b <= a) return a;
    // Subtracted in 64 bits because b - a can exceed the range of int: from -2000000000 to
    // 2000000000 is 4000000000, which still fits 32 unsigned bits.
    const auto span = static_cast<std::uint32_t>(static_cast<long long>(b) - a);
    return static_cast<int>(a + static_cast<long long>(platform::RandomSource::randomUniform(span)));
}

// ------------------------------------------------------------- ciphers

Bytes CH3_UtilityController::encrypt_DES(const Bytes& data, const Bytes& keyData, bool isCBC) const {
    // The flag chooses between two functions of the DES class; data must be decrypted with the
    // same flag it was encrypted with.
    return isCBC ? CH3_Encryption_DES_SC::encrypt_CBC(data, keyData) : CH3_Encryption_DES_SC::encrypt(data, keyData);
}

Bytes CH3_UtilityController::decrypt_DES(const Bytes& data, const Bytes& keyData, bool isCBC) const {
    return isCBC ? CH3_Encryption_DES_SC::decrypt_CBC(data, keyData) : CH3_Encryption_DES_SC::decrypt(data, keyData);
}

// Data and key are hex text here and so is the result. Bad digits are not reported; they just
// change the bytes that reach the cipher.
std::string CH3_UtilityController::encrypt_DES(const std::string& data, const std::string& keyString, bool isCBC) const {
    return nsDataToHexString(encrypt_DES(hexStringToBytes(data), hexStringToBytes(keyString), isCBC));
}

std::string CH3_UtilityController::decrypt_DES(const std::string& data, const std::string& keyString, bool isCBC) const {
    return nsDataToHexString(decrypt_DES(hexStringToBytes(data), hexStringToBytes(keyString), isCBC));
}

// Same text form for Triple-DES; the key goes to the cipher as converted, with no length check
// here.
std::string CH3_UtilityController::encrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const {
    const Bytes d = hexStringToBytes(data), k = hexStringToBytes(keyString);
    return nsDataToHexString(isCBC ? CH3_Encryption_TripleDES_SC::encrypt_CBC(d, k)
                                   : CH3_Encryption_TripleDES_SC::encrypt(d, k));
}

std::string CH3_UtilityController::decrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const {
    const Bytes d = hexStringToBytes(data), k = hexStringToBytes(keyString);
    return nsDataToHexString(isCBC ? CH3_Encryption_TripleDES_SC::decrypt_CBC(d, k)
                                   : CH3_Encryption_TripleDES_SC::decrypt(d, k));
}

// Same text form for AES, again with the flag choosing the mode.
std::string CH3_UtilityController::encrypt_AES(const std::string& data, const std::string& keyString, bool isCBC) const {
    const Bytes d = hexStringToBytes(data), k = hexStringToBytes(keyString);
    return nsDataToHexString(isCBC ? CH3_Encryption_AES::encrypt_CBC(d, k) : CH3_Encryption_AES::encrypt(d, k));
}

std::string CH3_UtilityController::decrypt_AES(const std::string& data, const std::string& keyString, bool isCBC) const {
    const Bytes d = hexStringToBytes(data), k = hexStringToBytes(keyString);
    return nsDataToHexString(isCBC ? CH3_Encryption_AES::decrypt_CBC(d, k) : CH3_Encryption_AES::decrypt(d, k));
}

void CH3_UtilityController::setNSUserDefaultsObject(const platform::Value& object, const std::string& key) const {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(object, key);
    // Has to follow setObject(), so that the new value is part of what is synchronized.
    defaults.synchronize();
}

// A key that was never stored gives a default-constructed Value, so callers need not handle an
// optional.
platform::Value CH3_UtilityController::getNSUserDefaultsObject(const std::string& key) const {
    return platform::UserDefaults::standardUserDefaults().objectForKey(key).value_or(platform::Value());
}

}  // namespace trovix
