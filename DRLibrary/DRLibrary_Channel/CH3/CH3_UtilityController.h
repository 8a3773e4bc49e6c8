// CH3_UtilityController: the reader driver's one shared helper object for the
// conversions between bytes, hex text and integers, the small TLV, padding,
// text, digest and device-model helpers and the hex-text cipher wrappers that
// the device facade, the protocol controllers, the channel layer and the
// update controller all call. The channel controller offers the plain hex,
// integer and text conversions and getChannelStatusDesc under the same names
// (its hexStringToBytes in the form that does not trim blanks).
//
// Inside the driver byte data travels as upper-case hex text, two characters
// per byte; every hex output here is written "%02X". Input hex may be of either
// case. The exact edge behaviour of each operation is part of its interface,
// because callers build reader commands from the results.
//
// Stateless apart from the random, clock and device answers: any thread may
// call it. Reached through sharedController(); class operations are static.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CH3_UtilityController {
public:
    static CH3_UtilityController& sharedController();
    CH3_UtilityController(const CH3_UtilityController&) = delete;
    CH3_UtilityController& operator=(const CH3_UtilityController&) = delete;

    // ---- Hex and bytes
    // Trims spaces and tabs at both ends (unless trimBlanks is false, the form
    // the channel controller offers), puts a 0 in front of an odd-length text,
    // then reads each pair of characters as a hexadecimal number (the leading
    // hex digits of the pair; a pair without any gives 00). " 1A2 " -> 01 A2.
    platform::Bytes hexStringToBytes(const std::string& text, bool trimBlanks = true) const;
    std::string nsDataToHexString(const platform::Bytes& data) const;
    // Hex of the first `count` bytes (at most all of them); "" for count <= 0.
    std::string convertUnsignedCharArrayToString(const platform::Bytes& data, int count) const;
    // The first byte of hexStringToBytes (0 when the text gives no byte).
    std::uint8_t hexStringToUnsignedChar(const std::string& text) const;
    platform::Bytes hexStringToUnsignedCharArray(const std::string& text) const;
    platform::Bytes getUnsignedCharArray(int count) const;
    // The low 32 bits of the value of the hex text's leading hex digits; 0 for
    // the empty text.
    std::uint32_t hexStringToInt(const std::string& text) const;
    std::string littleEndianHexStringToBigEndianHexString(const std::string& text) const;
    std::uint32_t littleEndianHexStringToInt(const std::string& text) const;
    // Two hex digits for the low 8 bits of each character (UTF-16 unit) of the text.
    std::string asciiStringToHexString(const std::string& text) const;
    // Each pair of characters as one byte, the bytes read as characters (bytes
    // above 7F as the Latin-1 characters of the same number); a trailing odd
    // character is ignored.
    std::string hexStringToAscii(const std::string& hex) const;
    bool isValidHexString(const std::string& text) const;
    // a[i] XOR b[i] for every byte of a; empty when b is shorter than a.
    platform::Bytes XOR(const platform::Bytes& a, const platform::Bytes& b) const;
    std::string XOR(const std::string& hexA, const std::string& hexB) const;
    // Pieces of 2n characters, the shorter rest last; empty for "" or n <= 0.
    std::vector<std::string> splitHexStringIntoXbyteArray(const std::string& hex, int n) const;
    // Pieces of n bytes, the shorter rest last; empty for no bytes or n <= 0.
    std::vector<platform::Bytes> splitNSDataIntoXbyteArray(const platform::Bytes& data, int n) const;
    // 2n hex digits drawn uniformly from the process's secure random source.
    std::string getRandomHexString(int n) const;
    // Bit 7 ... bit 0 set where characters 0 ... 7 are the digit 1 (missing
    // characters count as 0).
    std::uint8_t convertBitStringToUnsignedChar(const std::string& bits) const;

    // ---- Integers to bytes and text
    platform::Bytes convertIntTo1ByteData(int value) const;
    platform::Bytes convertIntTo2ByteData(int value) const;
    std::string convertIntTo2ByteString(int value) const;
    std::string convertIntTo4ByteString(int value) const;
    std::string convertIntTo4ByteString_LittleEndian(int value) const;
    // The value's bytes from the most significant non-zero one down (at
    // least one byte); a negative value gives 8 digits.
    std::string convertIntToHexString(int value) const;
    std::string convertIntToByteString_OneDigitToOneByte(const std::string& digits) const;
    std::string addLeadingZeroWithTotalNumberOfDigit(int count, const std::string& text) const;
    // 0 characters appended up to the next multiple of n (n more when already
    // a multiple); unchanged for n <= 0.
    std::string addPaddingZero(const std::string& text, int n) const;

    // ---- TLV
    // Tag bytes, the length of the value, the value. The length takes one byte
    // up to 126, 82 00 7F for 127, 81 L for 128 to 255 and 82 and two bytes
    // above. A text value is trimmed of spaces and tabs and read as hex.
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const std::string& value) const;
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const platform::Bytes& value) const;
    // From a record value: text or bytes as above, null as the empty text,
    // anything else gives nothing.
    std::optional<platform::Bytes> getTlvData(const std::string& tag, const platform::Value& value) const;
    // Every entry's getTlvData, concatenated, as hex; "" when any tag or value
    // has an odd number of characters or a value is not text.
    std::string encodeTlv(const platform::Dictionary& tags) const;
    static std::vector<std::string> decodeTlv_TemplateTag61(const std::string& hex);
    std::vector<std::string> decodeTagsString(const std::string& hex) const;
    bool getBoolTagValue_DF35_DE(const std::string& text) const;

    // ---- Padding (hex text or bytes; block of 8 bytes)
    std::string appendPKCS7Padding(const std::string& hex) const;
    std::string removePKCS7Padding(const std::string& hex) const;
    platform::Bytes appendPKCS7PaddingWithData(const platform::Bytes& data) const;
    platform::Bytes removePKCS7PaddingWithData(const platform::Bytes& data) const;
    std::string appendZeroPadding(const std::string& hex) const;
    platform::Bytes appendZeroPaddingWithData(const platform::Bytes& data) const;
    std::string appendPadding(const std::string& hex, const std::string& paddingString) const;
    std::string appendUsbZeroPadding(const std::string& hex, int targetLength) const;

    // ---- Texts and checks
    static bool isNumeric(const std::string& text);
    bool isInteger(const std::string& text) const;
    bool isValidMonth(const std::string& text) const;
    bool isValidDay(const std::string& text) const;
    bool isContainString(const std::string& text, const std::string& part) const;
    int countOccurencesOfString(const std::string& text, const std::string& part) const;
    // Position of the first occurrence of `part` in `text`, or -1.
    int indexOf(const std::string& part, const std::string& text) const;
    // from + count <= length and 0 <= from < length (and count >= 0).
    bool isValidSubstringRange(long long length, long long from, long long count) const;
    static std::string substringLastCharacter(const std::string& text);
    std::string replaceStringWithOriginalString(const std::string& text, const std::string& find,
                                                const std::string& replace) const;
    std::string insertStringAtPosition(const std::string& text, const std::string& insert, int index) const;
    static bool isValidClass(const platform::Dictionary& dict, const std::string& key, platform::ValueType type);
    std::string getChannelStatusDesc(int status) const;
    std::vector<std::string> decodeTag95(const std::string& hex) const;
    std::vector<std::string> decodeTag9B(const std::string& hex) const;
    std::string convertDictToString(const platform::Dictionary& dict) const;
    static std::string getMultipleLineLog(const std::vector<std::string>& lines);

    // ---- Digest: 40 upper-case hex digits of the SHA-1 of the text's UTF-8
    // bytes (isAsciiInput) or of the bytes of the hex text.
    std::string sha1(const std::string& text, bool isAsciiInput) const;

    // ---- Device and time
    static float getIPhoneInternalModelNumber();
    // The Vol byte of an audio C11 frame: 00 for a phone of model number 10
    // or above, else 10.
    static std::uint8_t getVolumeByteByIPhoneModelNumber();
    bool isIpad() const;
    bool isIpadPro() const;
    bool isIosVersionLargerOrEqual(const std::string& version) const;
    // "yyyy-MM-dd EEE hh:mm:ss a" in the local time zone.
    std::string getDateString(const platform::Date& date) const;
    // Now, in the local time zone, with the pattern (or "mm:ss.SSS" when empty).
    std::string getCurrentTimeString(const std::string& format) const;
    // ---- App user defaults (stored and flushed at once)
    void setNSUserDefaultsObject(const platform::Value& object, const std::string& key) const;
    // Null when nothing is stored under the key.
    platform::Value getNSUserDefaultsObject(const std::string& key) const;

    // a + a uniformly drawn number below b - a, from the secure random source;
    // a when b does not exceed a.
    int getRandomNumberWithRange(int a, int b) const;

    // ---- Cipher wrappers (no padding; CBC from a zero vector)
    platform::Bytes encrypt_DES(const platform::Bytes& data, const platform::Bytes& keyData, bool isCBC) const;
    platform::Bytes decrypt_DES(const platform::Bytes& data, const platform::Bytes& keyData, bool isCBC) const;
    std::string encrypt_DES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string decrypt_DES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string encrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string decrypt_TDES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string encrypt_AES(const std::string& data, const std::string& keyString, bool isCBC) const;
    std::string decrypt_AES(const std::string& data, const std::string& keyString, bool isCBC) const;

private:
    CH3_UtilityController() = default;
};

}  // namespace trovix
