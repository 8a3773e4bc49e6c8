// The RevazoZudav barcode and text commands, the accessory tests and the
// error report shared by every builder.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ArabicCharacterUtility.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Accessory/Accessory.h"

#include <unicode/unistr.h>

#include <cstdio>

namespace trovix {

using platform::Dictionary;
using platform::Value;

namespace {

// `pattern` lists the modules from left to right, '1' for a bar and '0' for a space. For '0' it
// reads 1 0 1 00 11 0 11 0 1: nine elements, three of them wide, in twelve modules.
struct Code39Symbol {
    char character;
    const char* pattern;
};

// Code 39: 5 bars and 4 spaces, 3 of them wide (two modules).
constexpr Code39Symbol kCode39[] = {
    {'0', "101001101101"}, {'1', "110100101011"}, {'2', "101100101011"}, {'3', "110110010101"},
    {'4', "101001101011"}, {'5', "110100110101"}, {'6', "101100110101"}, {'7', "101001011011"},
    {'8', "110100101101"}, {'9', "101100101101"}, {'A', "110101001011"}, {'B', "101101001011"},
    {'C', "110110100101"}, {'D', "101011001011"}, {'E', "110101100101"}, {'F', "101101100101"},
    {'G', "101010011011"}, {'H', "110101001101"}, {'I', "101101001101"}, {'J', "101011001101"},
    {'K', "110101010011"}, {'L', "101101010011"}, {'M', "110110101001"}, {'N', "101011010011"},
    {'O', "110101101001"}, {'P', "101101101001"}, {'Q', "101010110011"}, {'R', "110101011001"},
    {'S', "101101011001"}, {'T', "101011011001"}, {'U', "110010101011"}, {'V', "100110101011"},
    {'W', "110011010101"}, {'X', "100101101011"}, {'Y', "110010110101"}, {'Z', "100110110101"},
    {'-', "100101011011"}, {'.', "110010101101"}, {' ', "100110101101"}, {'$', "100100100101"},
    {'/', "100100101001"}, {'+', "100101001001"}, {'%', "101001001001"}, {'*', "100101101101"},
};

// Code 128 bar patterns by symbol value; set B's value of a character is its
// ASCII code - 32 (DEL 95), then FNC3 96, FNC2 97, SHIFT 98, Code C 99,
// FNC4 100, Code A 101, FNC1 102, START A 103, START B 104, START C 105, STOP.
constexpr std::array<const char*, 107> kCode128 = {
    "11011001100", "11001101100", "11001100110", "10010011000", "10010001100", "10001001100", "10011001000",
    "10011000100", "10001100100", "11001001000", "11001000100", "11000100100", "10110011100", "10011011100",
    "10011001110", "10111001100", "10011101100", "10011100110", "11001110010", "11001011100", "11001001110",
    "11011100100", "11001110100", "11101101110", "11101001100", "11100101100", "11100100110", "11101100100",
    "11100110100", "11100110010", "11011011000", "11011000110", "11000110110", "10100011000", "10001011000",
    "10001000110", "10110001000", "10001101000", "10001100010", "11010001000", "11000101000", "11000100010",
    "10110111000", "10110001110", "10001101110", "10111011000", "10111000110", "10001110110", "11101110110",
    "11010001110", "11000101110", "11011101000", "11011100010", "11011101110", "11101011000", "11101000110",
    "11100010110", "11101101000", "11101100010", "11100011010", "11101111010", "11001000010", "11110001010",
    "10100110000", "10100001100", "10010110000", "10010000110", "10000101100", "10000100110", "10110010000",
    "10110000100", "10011010000", "10011000010", "10000110100", "10000110010", "11000010010", "11001010000",
    "11110111010", "11000010100", "10001111010", "10100111100", "10010111100", "10010011110", "10111100100",
    "10011110100", "10011110010", "11110100100", "11110010100", "11110010010", "11011011110", "11011110110",
    "11110110110", "10101111000", "10100011110", "10001011110", "10111101000", "10111100010", "11110101000",
    "11110100010", "10111011110", "10111101110", "11101011110", "11110101110", "11010000100", "11010010000",
    "11010011100", "1100011101011",
};

// Serves both as the index of the opening pattern and as the starting value of the checksum.
constexpr int kCode128StartB = 104;
// The only pattern of 13 modules; the others have 11. The extra two are the bar that closes the
// symbol.
constexpr int kCode128Stop = 106;

// The mask keeps the output at two digits, which with the terminator exactly fill the buffer;
// 0x1FF gives "FF".
std::string hex2(unsigned value) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFFu);
    return buffer;
}

}  // namespace

std::string printerHexByte(unsigned value) { return hex2(value); }

// Writes two bytes, low byte first: 300 is 0x012C and gives "2C01". Only 16 bits travel, so
// callers must keep lengths at or below 65535.
std::string printerHexLength(std::size_t length) {
    return hex2(static_cast<unsigned>(length & 0xFF)) + hex2(static_cast<unsigned>((length >> 8) & 0xFF));
}

EmvDevice3_PrinterUtility& EmvDevice3_PrinterUtility::sharedInstance() {
    static EmvDevice3_PrinterUtility instance;
    return instance;
}

// Only reports; it does not stop the builder, which has to return its empty string itself.
void EmvDevice3_PrinterUtility::TriggerCallback_onError(int errorType, const std::string& errorMessage) const {
    EmvDevice3_MainController::sharedController()->TriggerCallback_onError(errorType, errorMessage);
}

// Returns null for a character outside the table. Case is not folded, so 'A' has a pattern and 'a'
// has none.
const char* EmvDevice3_PrinterUtility::code39Pattern(char c) {
    for (const auto& symbol : kCode39)
        if (symbol.character == c) return symbol.pattern;
    return nullptr;
}

const std::array<const char*, 107>& EmvDevice3_PrinterUtility::code128Patterns() { return kCode128; }

// Maps 32..127 to 0..95, so 'A' (65) gives 33. The unsigned cast puts the bytes of multi-byte
// UTF-8 characters at 128 and above, where each yields -1.
int EmvDevice3_PrinterUtility::code128SetBValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u <= 127 ? static_cast<int>(u) - 32 : -1;
}

// Frames the data with the '*' symbol and puts two space modules between neighbours, none after
// the last. Characters without a pattern are left out, so n encoded characters take 14n + 26
// modules; "A" takes 40.
std::string EmvDevice3_PrinterUtility::code39BitString(const std::string& data) {
    // '*' must stay in the table, as a string cannot be built from a null pattern.
    const std::string star = code39Pattern('*');
    std::string bits = star + "00";
    for (char c : data) {
        const char* pattern = code39Pattern(c);
        if (pattern) bits += std::string(pattern) + "00";
    }
    return bits + star;
}

// Encodes in set B throughout. For "AB" the values are 33 and 34, so the sum is 104 + 33*1 + 34*2
// = 205 and the check symbol is 205 % 103 = 102. The result has 11 modules each for start, A, B
// and check plus 13 for stop, 57 in all.
std::string EmvDevice3_PrinterUtility::code128BitString(const std::string& data) {
    std::string bits = kCode128[kCode128StartB];
    int sum = kCode128StartB;
    int position = 0;
    for (char c : data) {
        const int value = code128SetBValue(c);
        // A skipped character does not advance `position`. The weights must count only symbols
        // that are printed, or the checksum would not match what a scanner reads.
        if (value < 0) continue;
        ++position;
        sum += value * position;
        bits += kCode128[static_cast<std::size_t>(value)];
    }
    // The remainder lies in 0..102, so the check symbol can never be a start or stop pattern.
    bits += kCode128[static_cast<std::size_t>(sum % 103)];
    return bits + kCode128[kCode128Stop];
}

// Packs modules into hex bytes, eight dots each. An empty result tells the caller that the barcode
// is too wide, or that there were no modules at all.
std::string EmvDevice3_PrinterUtility::Barcode_bitStringToByteString(const std::string& bitString) {
    std::string modules;
    for (char c : bitString)
        if (c != ' ') modules += c;
    // Picks the largest widening that keeps short codes within 384 dots: 128 modules at 3 give
    // 384, 189 at 2 give 378. Longer codes keep one dot per module and may still fail the limit
    // below.
    const std::size_t widen = modules.size() <= 128 ? 3 : modules.size() <= 189 ? 2 : 1;
    std::string wide;
    wide.reserve(modules.size() * widen + 8);
    for (char c : modules) wide.append(widen, c);
    // The limit is tested before padding. The zeros added afterwards are blank dots on the right,
    // so 57 modules widened to 171 dots become 176, or 22 bytes.
    if (wide.size() > static_cast<std::size_t>(kMaxImageWidth)) return {};
    while (wide.size() % 8 != 0) wide += '0';
    std::string out;
    for (std::size_t i = 0; i < wide.size(); i += 8) {
        unsigned byte = 0;
        // The leftmost dot becomes the highest bit, so "11010010" packs to D2.
        for (std::size_t bit = 0; bit < 8; ++bit) byte = (byte << 1) | (wide[i + bit] == '1' ? 1u : 0u);
        out += hex2(byte);
    }
    return out;
}

std::string EmvDevice3_PrinterUtility::getBarcodeCommand_RevazoZudav(const Value& barcodeDict) const {
    const Dictionary* dict = barcodeDict.ifDictionary();
    // Input that is not a dictionary gives an empty type and so ends in the barcodeType error.
    // Past that branch `dict` is known to be non-null, which the height look-up relies on.
    const std::string type = dict ? dict->textOr("barcodeType") : std::string();
    const std::string data = dict ? dict->textOr("barcodeDataString") : std::string();
    std::string bits;
    if (type == "128") {
        bits = code128BitString(data);
    } else if (type == "39") {
        bits = code39BitString(data);
    } else {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                "Invalid barcodeType - RevazoZudav supports barcode code type 39 and 128 only");
        return {};
    }
    // Held in a wide type so that a value such as 256 is still seen as out of range, and not cut
    // to one byte before the test.
    long long height = kDefaultBarcodeHeight;
    if (const auto given = dict->signedInteger("barcodeHeight")) height = given.value();
    if (height < 0 || height > 255) {
        // The height travels as one byte.
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid barcodeHeight");
        return {};
    }
    const std::string packed = Barcode_bitStringToByteString(bits);
    // Both encoders always emit at least their framing symbols, so an empty result here means the
    // code was too wide.
    if (packed.empty()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid data length");
        return {};
    }
    // Two hex digits make a byte of eight dots, so 44 digits give 176, sent as "B000". The count
    // includes widening and padding and must match the data that follows.
    const std::size_t widthInModules = packed.size() / 2 * 8;
    return "1D6B21" + hex2(static_cast<unsigned>(height)) + printerHexLength(widthInModules) + packed + "0A";
}

std::string EmvDevice3_PrinterUtility::getUnicodeCommand_RevazoZudav(const std::string& text) const {
    // Malformed UTF-8 does not fail here: ICU substitutes U+FFFD for it.
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    // The length is passed explicitly because the ICU buffer need not end in a terminator.
    const std::u16string codeUnits(units.getBuffer(), static_cast<std::size_t>(units.length()));
    auto& arabic = EmvDevice3_ArabicCharacterUtility::sharedInstance();
    bool hasArabic = false;
    for (char16_t unit : codeUnits) hasArabic = hasArabic || arabic.is_arabic_letter(unit);
    std::string data;
    // One Arabic letter is enough to send the whole text, Latin parts included, through the
    // converter. Its result must be hex digits too, as the length below is counted from them.
    if (hasArabic) {
        data = arabic.convertToPresentationB(codeUnits);
    } else {
        char buffer[5];
        // Each UTF-16 unit becomes four digits, high byte first, so a character beyond U+FFFF
        // contributes two units.
        for (char16_t unit : codeUnits) {
            std::snprintf(buffer, sizeof buffer, "%04x", static_cast<unsigned>(unit));
            data += buffer;
        }
    }
    // The length counts bytes, not characters: "Hi" gives "00480069", four bytes, and the command
    // "1C55040000480069".
    return "1C55" + printerHexLength(data.size() / 2) + data;
}

// Either the model or the manufacturer is enough. An "SPR11" made by "ISSC" therefore passes this
// test and the MFi one, so callers that ask both must mind the order.
bool EmvDevice3_PrinterUtility::isRevazoZudavPro(const std::string& modelNumber, const std::string& manufacturer) {
    return modelNumber == "SPR20" || manufacturer == "ISSC";
}

bool EmvDevice3_PrinterUtility::isRevazoZudavMFi(const std::string& modelNumber) { return modelNumber == "SPR11"; }

namespace {

// Gives null when there is no accessory, when the object is of another type, or when it is no
// longer connected, so callers need just one check.
std::shared_ptr<platform::Accessory> connectedAccessory() {
    auto accessory = std::dynamic_pointer_cast<platform::Accessory>(
        EmvDevice3_MainController::sharedController()->getConnectedEAAccessory());
    return accessory && accessory->isConnected() ? accessory : nullptr;
}

}  // namespace

// False also when nothing is connected, so it does not prove that another model is attached.
bool EmvDevice3_PrinterUtility::isRevazoZudavPro() {
    const auto accessory = connectedAccessory();
    return accessory && isRevazoZudavPro(accessory->modelNumber(), accessory->manufacturer());
}

bool EmvDevice3_PrinterUtility::isRevazoZudavMFi() {
    const auto accessory = connectedAccessory();
    return accessory && isRevazoZudavMFi(accessory->modelNumber());
}

}  // namespace trovix
