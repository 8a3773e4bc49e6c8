/*
 * Pins down the results of the driver's helper controller: hex, integer and padding conversions,
 * text checks, tag-length-value encoding, EMV bit names, and values taken from the device, clock,
 * random source and user defaults. Most tests are tables whose rows compare a computed text with a
 * literal, because callers build reader commands from these exact texts. The helpers are reached
 * through one shared controller or as static functions. The later tests replace process-wide
 * platform settings first and then call the helper, so the replacement has to come before the
 * call.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "Platform/Text/Date.h"
#include "Platform/App/DeviceInfo.h"
#include "Platform/Crypto/Fake/FixedRandomSource.h"
#include "Platform/Crypto/RandomSource.h"
#include "Platform/Text/TimeZone.h"
#include "Platform/Storage/AppDirectories.h"
#include "Platform/Storage/UserDefaults.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::hexFromBytes;

namespace {

// The const reference limits callers to const methods; the user-defaults test fetches the
// controller itself.
const CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

// Joins with "|" so that a list can be compared as one literal. An empty list gives an empty text.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    // The brackets matter: without them the plus would bind to "|" alone and the first part would
    // be lost.
    for (const auto& p : parts) out += (out.empty() ? "" : "|") + p;
    return out;
}

// The actual text is computed while the table is being built, so every conversion has run before
// the first row is compared. Byte results go through hexFromBytes and numbers through
// std::to_string to fit this one type.
struct TextCase {
    const char* what;
    std::string actual;
    std::string expected;
};

// Sets a device description for the length of a scope. The destructor clears the override and does
// not bring back an earlier one, so these objects should not be nested.
class DeviceOverride {
public:
    explicit DeviceOverride(platform::DeviceDescription d) { platform::DeviceInfo::setCurrent(std::move(d)); }
    ~DeviceOverride() { platform::DeviceInfo::setCurrent(std::nullopt); }
};

}  // namespace

// Every conversion edge that callers build reader commands from, as one table.
TEST(CH3_UtilityController, Conversions_EdgeCases_GiveDocumentedText) {
    const auto& u = util();
    // Three bytes, so a count of 9 runs past the end and is cut to what exists.
    const Bytes abc = bytesFromHex("ABCDEF");
    // PKCS7 fills up to eight bytes with the fill count: five bytes get 03 three times, and a
    // whole block gets eight more bytes of 08. Removal leaves the text alone if the count cannot
    // fit, as in "AB03", where 3 exceeds the two bytes present. Zero padding likewise adds a full
    // block to aligned input, but appendPadding leaves a text of eight characters unchanged. In
    // "1GZZ" the pair 1G gives 01 and ZZ gives 00, so bad digits raise no error. Little-endian
    // "3412" is hex 1234, or 4660.
    const TextCase cases[] = {
        {"hexStringToBytes trims and pads", hexFromBytes(u.hexStringToBytes(" 1A2 ")), "01A2"},
        {"hexStringToBytes single digit", hexFromBytes(u.hexStringToBytes("A")), "0A"},
        {"hexStringToBytes blanks only", hexFromBytes(u.hexStringToBytes(" \t ")), ""},
        {"hexStringToBytes either case", hexFromBytes(u.hexStringToBytes("\t0a0B ")), "0A0B"},
        {"hexStringToBytes pair without digits", hexFromBytes(u.hexStringToBytes("1GZZ")), "0100"},
        {"hexStringToBytes untrimmed form", hexFromBytes(u.hexStringToBytes("1A2", false)), "01A2"},
        {"convertUnsignedCharArrayToString count 0", u.convertUnsignedCharArrayToString(abc, 0), ""},
        {"convertUnsignedCharArrayToString count 2", u.convertUnsignedCharArrayToString(abc, 2), "ABCD"},
        {"convertUnsignedCharArrayToString count past end", u.convertUnsignedCharArrayToString(abc, 9), "ABCDEF"},
        {"hexStringToUnsignedChar empty", std::to_string(u.hexStringToUnsignedChar("")), "0"},
        {"hexStringToInt empty", std::to_string(u.hexStringToInt("")), "0"},
        {"hexStringToInt odd", std::to_string(u.hexStringToInt("1A2")), "418"},
        {"hexStringToInt 32 bits", std::to_string(u.hexStringToInt("ffffffff")), "4294967295"},
        {"littleEndian to bigEndian", u.littleEndianHexStringToBigEndianHexString("1234"), "3412"},
        {"littleEndian to bigEndian empty", u.littleEndianHexStringToBigEndianHexString(""), ""},
        {"littleEndianHexStringToInt", std::to_string(u.littleEndianHexStringToInt("3412")), "4660"},
        {"asciiStringToHexString", u.asciiStringToHexString("ABC"), "414243"},
        {"asciiStringToHexString above 7F", u.asciiStringToHexString("\xC3\xA9"), "E9"},
        {"asciiStringToHexString empty", u.asciiStringToHexString(""), ""},
        {"hexStringToAscii odd tail ignored", u.hexStringToAscii("41424"), "AB"},
        {"hexStringToAscii empty", u.hexStringToAscii(""), ""},
        {"XOR texts", u.XOR(std::string("0F0F"), std::string("FF00")), "F00F"},
        {"XOR second shorter", u.XOR(std::string("0F0F"), std::string("FF")), ""},
        {"splitHexStringIntoXbyteArray", join(u.splitHexStringIntoXbyteArray("0102030405", 2)), "0102|0304|05"},
        {"splitHexStringIntoXbyteArray size 0", join(u.splitHexStringIntoXbyteArray("0102", 0)), ""},
        {"convertBitStringToUnsignedChar", std::to_string(u.convertBitStringToUnsignedChar("10000001")), "129"},
        {"convertIntTo1ByteData", hexFromBytes(u.convertIntTo1ByteData(0x1234)), "34"},
        {"convertIntTo2ByteData", hexFromBytes(u.convertIntTo2ByteData(0x12345)), "2345"},
        {"convertIntTo2ByteString", u.convertIntTo2ByteString(258), "0102"},
        {"convertIntTo4ByteString", u.convertIntTo4ByteString(0x01020304), "01020304"},
        {"convertIntTo4ByteString_LittleEndian", u.convertIntTo4ByteString_LittleEndian(0x01020304), "04030201"},
        {"convertIntToHexString 0", u.convertIntToHexString(0), "00"},
        {"convertIntToHexString 255", u.convertIntToHexString(255), "FF"},
        {"convertIntToHexString 256", u.convertIntToHexString(256), "0100"},
        {"convertIntToHexString 65536", u.convertIntToHexString(65536), "010000"},
        {"convertIntToHexString 1193046", u.convertIntToHexString(1193046), "123456"},
        {"convertIntToHexString negative", u.convertIntToHexString(-2), "FFFFFFFE"},
        {"OneDigitToOneByte", u.convertIntToByteString_OneDigitToOneByte("123"), "010203"},
        {"OneDigitToOneByte non-digit", u.convertIntToByteString_OneDigitToOneByte("1a"), "0100"},
        {"addLeadingZero", u.addLeadingZeroWithTotalNumberOfDigit(6, "123"), "000123"},
        {"addPaddingZero", u.addPaddingZero("123", 4), "1230"},
        {"addPaddingZero aligned", u.addPaddingZero("1234", 4), "12340000"},
        {"appendPKCS7Padding five bytes", u.appendPKCS7Padding("0102030405"), "0102030405030303"},
        {"appendPKCS7Padding empty", u.appendPKCS7Padding(""), "0808080808080808"},
        {"appendPKCS7PaddingWithData five bytes", hexFromBytes(u.appendPKCS7PaddingWithData(bytesFromHex("0102030405"))),
         "0102030405030303"},
        {"appendPKCS7PaddingWithData whole block",
         hexFromBytes(u.appendPKCS7PaddingWithData(bytesFromHex("0102030405060708"))),
         "01020304050607080808080808080808"},
        {"appendPKCS7PaddingWithData empty", hexFromBytes(u.appendPKCS7PaddingWithData({})), "0808080808080808"},
        {"removePKCS7Padding whole block", u.removePKCS7Padding("0808080808080808"), ""},
        {"removePKCS7Padding one character", u.removePKCS7Padding("8"), "8"},
        {"removePKCS7Padding count too big", u.removePKCS7Padding("AB03"), "AB03"},
        {"removePKCS7PaddingWithData", hexFromBytes(u.removePKCS7PaddingWithData(bytesFromHex("0102030405030303"))),
         "0102030405"},
        {"appendZeroPadding", u.appendZeroPadding("01"), "0100000000000000"},
        {"appendZeroPadding aligned", u.appendZeroPadding("0102030405060708"), "01020304050607080000000000000000"},
        {"appendZeroPaddingWithData", hexFromBytes(u.appendZeroPaddingWithData(bytesFromHex("01"))), "0100000000000000"},
        {"appendPadding", u.appendPadding("0102", "FF"), "0102FFFFFFFFFFFF"},
        {"appendPadding eight characters", u.appendPadding("01020304", "FF"), "01020304"},
        {"appendUsbZeroPadding", u.appendUsbZeroPadding("01", 3), "010000"},
        {"appendUsbZeroPadding long enough", u.appendUsbZeroPadding("010203", 2), "010203"},
        {"getChannelStatusDesc 3", u.getChannelStatusDesc(3), "DecryptionError"},
        {"getChannelStatusDesc 7", u.getChannelStatusDesc(7), "ChannelAckError"},
        {"getChannelStatusDesc 8", u.getChannelStatusDesc(8), "Unknown"},
        {"substringLastCharacter", CH3_UtilityController::substringLastCharacter("ab\xC3\xA9"), "\xC3\xA9"},
        {"substringLastCharacter empty", CH3_UtilityController::substringLastCharacter(""), ""},
        {"replaceString", u.replaceStringWithOriginalString("a-b-c", "-", "+"), "a+b+c"},
        {"insertStringAtPosition", u.insertStringAtPosition("abc", "X", 1), "aXbc"},
        {"insertStringAtPosition past end", u.insertStringAtPosition("abc", "X", 9), "abcX"},
        {"insertStringAtPosition empty text", u.insertStringAtPosition("", "X", 0), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// The hex helpers write upper case "%02X" whatever the input case.
TEST(CH3_UtilityController, HexOutput_AnyInput_IsUpperCaseTwoDigitsPerByte) {
    EXPECT_EQ(util().nsDataToHexString(Bytes{0x0A, 0xBC, 0x00}), "0ABC00");
    // The comparison is on text, so a correct cipher result in lower case would fail as well.
    EXPECT_EQ(util().encrypt_DES(std::string("0000000000000000"), std::string("0101010101010101"), false),
              "8CA64DE9C1B123A7");
    EXPECT_EQ(util().XOR(std::string("ab"), std::string("0f")), "A4");
}

// Text checks used to validate host input.
TEST(CH3_UtilityController, TextChecks_EdgeCases_AnswerAsDocumented) {
    const auto& u = util();
    // isNumeric looks at characters, not at the form of a number: an empty text and several points
    // both pass. A caller that goes on to convert the text needs a check of its own.
    EXPECT_TRUE(CH3_UtilityController::isNumeric(""));
    EXPECT_TRUE(CH3_UtilityController::isNumeric("1.2.3"));
    EXPECT_FALSE(CH3_UtilityController::isNumeric("12a"));
    EXPECT_FALSE(u.isInteger("1.2"));
    EXPECT_TRUE(u.isInteger("0012"));
    EXPECT_TRUE(u.isValidMonth("12"));
    EXPECT_FALSE(u.isValidMonth("13"));
    // Unlike isNumeric and isValidHexString, the month check refuses an empty text.
    EXPECT_FALSE(u.isValidMonth(""));
    EXPECT_TRUE(u.isValidDay("31"));
    EXPECT_FALSE(u.isValidDay("32"));
    EXPECT_TRUE(u.isValidHexString(""));
    EXPECT_TRUE(u.isValidHexString("0a1B"));
    // An odd number of digits is refused here, although hexStringToBytes would pad it with a
    // leading zero.
    EXPECT_FALSE(u.isValidHexString("ABC"));
    EXPECT_FALSE(u.isValidHexString("0G"));
    EXPECT_TRUE(u.isContainString("abcdef", "cd"));
    // An empty search text is never found, and it counts as zero occurrences below.
    EXPECT_FALSE(u.isContainString("abcdef", ""));
    // The matches start at 0, 3 and 6.
    EXPECT_EQ(u.countOccurencesOfString("abcabcab", "ab"), 3);
    EXPECT_EQ(u.countOccurencesOfString("abc", ""), 0);
    // The text searched for comes first here, the reverse of isContainString.
    EXPECT_EQ(u.indexOf("c", "abc"), 2);
    EXPECT_EQ(u.indexOf("z", "abc"), -1);
    // The arguments are total length, start and count. 4 + 1 = 5 just fits and 3 + 3 = 6 does not;
    // a start equal to the length is refused even with a count of 0.
    EXPECT_TRUE(u.isValidSubstringRange(5, 4, 1));
    EXPECT_FALSE(u.isValidSubstringRange(5, 5, 0));
    EXPECT_FALSE(u.isValidSubstringRange(5, 3, 3));
    EXPECT_FALSE(u.isValidSubstringRange(5, -1, 2));
    // The sense is inverted: "00" means true and "01" false.
    EXPECT_TRUE(u.getBoolTagValue_DF35_DE("00"));
    EXPECT_FALSE(u.getBoolTagValue_DF35_DE("01"));
    const platform::Dictionary d{{"t", "x"}, {"n", 3}};
    EXPECT_TRUE(CH3_UtilityController::isValidClass(d, "t", platform::ValueType::Text));
    // A missing key passes, so a true answer does not prove that the value is there; only a
    // present value of another type fails.
    EXPECT_TRUE(CH3_UtilityController::isValidClass(d, "absent", platform::ValueType::Text));
    EXPECT_FALSE(CH3_UtilityController::isValidClass(d, "n", platform::ValueType::Text));
}

// getTlvData writes 127 in the three-byte form, 128 to 255 after 81 and longer values after 82.
TEST(CH3_UtilityController, GetTlvData_LengthForms_FollowTheLengthTable) {
    struct Case {
        std::size_t length;
        const char* head;
    };
    // The lengths sit on both sides of each change of form: 126 and 127, 127 and 128, 255 and 256.
    // For 127 the codec's own writer gives the single byte 7F instead, so the two outputs are not
    // interchangeable byte for byte.
    const Case cases[] = {{0, "9F0200"}, {126, "9F027E"}, {127, "9F0282007F"}, {128, "9F028180"},
                          {255, "9F0281FF"}, {256, "9F02820100"}, {300, "9F0282012C"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto item = util().getTlvData("9F02", std::string(2 * c.length, 'A'));
        // Stops the test here, because the next line reads the optional.
        ASSERT_TRUE(item);
        const std::string hex = hexFromBytes(*item);
        EXPECT_EQ(hex.substr(0, std::string(c.head).size()), c.head);
        // The total size shows that nothing but the value follows the head: for 300 bytes it is 10
        // + 600 = 610 digits.
        EXPECT_EQ(hex.size(), std::string(c.head).size() + 2 * c.length);
    }
    // The blanks are trimmed before the length is counted, which gives 02.
    EXPECT_EQ(hexFromBytes(*util().getTlvData("9F02", std::string(" 0102\t"))), "9F02020102");
    // A null value still yields an item, with length zero, whereas the number below yields none.
    EXPECT_EQ(hexFromBytes(*util().getTlvData("5A", platform::Value())), "5A00");
    EXPECT_EQ(hexFromBytes(*util().getTlvData("5A", platform::Value(Bytes{0x12, 0x34}))), "5A021234");
    EXPECT_FALSE(util().getTlvData("5A", platform::Value(12)));
}

// encodeTlv concatenates every entry and gives "" when any tag or value is odd.
TEST(CH3_UtilityController, EncodeTlv_OddTagOrValue_GivesEmptyText) {
    // The entries come out in key order, 5A before 9F02, and not in the order they were passed.
    EXPECT_EQ(util().encodeTlv({{"9F02", "0102"}, {"5A", "1234"}}), "5A0212349F02020102");
    // One bad entry discards the valid 5A too, so a caller never gets a partial message. An empty
    // text also results from an empty dictionary, and the two cases look alike.
    EXPECT_EQ(util().encodeTlv({{"9F1", "01"}, {"5A", "1234"}}), "");
    EXPECT_EQ(util().encodeTlv({{"5A", "123"}}), "");
    EXPECT_EQ(util().encodeTlv({}), "");
}

// Tag lists split by the BER tag rules and stop at a 00 tag.
TEST(CH3_UtilityController, DecodeTagsString_MultiByteTagsAndZero_SplitAndStop) {
    // The low five bits of 9F are all set, so a second byte belongs to the tag, while 82 stands
    // alone. The first 00 then ends the list.
    EXPECT_EQ(join(util().decodeTagsString("9F02829F1A0000")), "9F02|82|9F1A");
    // After DF, the byte 82 has its top bit set, so the tag goes on to 03; 95 is a new tag. The
    // result is in upper case.
    EXPECT_EQ(join(util().decodeTagsString("df820395")), "DF8203|95");
    // A tag whose second byte is absent is kept as it stands.
    EXPECT_EQ(join(util().decodeTagsString("9F")), "9F");
}

// Template 61 values: complete items are collected, a short one is skipped.
TEST(CH3_UtilityController, DecodeTemplateTag61_ShortItem_SkipsIt) {
    // Only the values are returned, without their tags 4F and 50.
    EXPECT_EQ(join(CH3_UtilityController::decodeTlv_TemplateTag61("4F02A0005001AA")), "A000|AA");
    // 4F announces five bytes and two follow, so nothing is collected.
    EXPECT_EQ(join(CH3_UtilityController::decodeTlv_TemplateTag61("4F05A000")), "");
    EXPECT_EQ(join(CH3_UtilityController::decodeTlv_TemplateTag61("")), "");
}

// TVR and TSI bits are named per byte, bits 8 to 1.
TEST(CH3_UtilityController, DecodeTag95And9B_SetBits_NamedInOrder) {
    // Bit 8 is the highest bit of a byte: 80 in byte 1 is bit 8, and 01 in byte 5 is bit 1.
    EXPECT_EQ(join(util().decodeTag95("8000000001")),
              "Byte 1 Bit 8 Offline data authentication was not performed|Byte 5 Bit 1 RFU");
    EXPECT_EQ(join(util().decodeTag95("0008000000")), "Byte 2 Bit 4 New card");
    // C0 is 1100 0000, so bits 8 and 7 of byte 1 are both named, the higher one first.
    EXPECT_EQ(join(util().decodeTag9B("C001")),
              "Byte 1 Bit 8 Offline data authentication was performed|Byte 1 Bit 7 Cardholder verification was "
              "performed|Byte 2 Bit 1 RFU");
}

// Debug texts of records and lists.
TEST(CH3_UtilityController, ConvertDictToString_MixedKeys_CaseInsensitiveOrderAndUnhandledClass) {
    // Every entry starts with a line break, so a text that is not empty begins with one. The
    // number 3 is not converted; its place is taken by a fixed text.
    EXPECT_EQ(util().convertDictToString({{"b", "2"}, {"A", "1"}, {"c", 3}}), "\nA: 1\nb: 2\nc: Unhandle class");
    EXPECT_EQ(util().convertDictToString({}), "");
    EXPECT_EQ(CH3_UtilityController::getMultipleLineLog({"x", "y"}), "\n x\n y");
}

// SHA-1 of the text's bytes or of the bytes of the hex text (FIPS 180 "abc").
TEST(CH3_UtilityController, Sha1_TextOrHexInput_SameDigest) {
    EXPECT_EQ(util().sha1("abc", true), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // 616263 is "abc" in hex; the flag says whether the input is plain text or hex digits.
    EXPECT_EQ(util().sha1("616263", false), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

// The Vol byte and device checks follow the hardware machine name.
TEST(CH3_UtilityController, DeviceModel_MachineNames_GiveModelNumberAndVolumeByte) {
    struct Case {
        const char* machine;
        float number;
        std::uint8_t volume;
        bool ipadPro;
    };
    // The comma of the machine name becomes the decimal point, so "iPhone10,3" gives 10.3. Names
    // without the iPhone prefix give 0, and in these rows they share the volume byte 10 with the
    // older iPhone9,1.
    const Case cases[] = {{"iPhone10,3", 10.3f, 0x00, false}, {"iPhone9,1", 9.1f, 0x10, false},
                          {"x86_64", 0.0f, 0x10, false},       {"iPad6,7", 0.0f, 0x10, true},
                          {"iPad5,3", 0.0f, 0x10, false},      {"iPad13,1", 0.0f, 0x10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        // The second and third fields are the same for every row, which is why isIpad is true even
        // for an iPhone machine name: it does not go by that name. The override ends with each
        // pass of the loop.
        DeviceOverride device({c.machine, "iPad", "10.0"});
        EXPECT_FLOAT_EQ(CH3_UtilityController::getIPhoneInternalModelNumber(), c.number);
        EXPECT_EQ(CH3_UtilityController::getVolumeByteByIPhoneModelNumber(), c.volume);
        EXPECT_EQ(util().isIpadPro(), c.ipadPro);
        EXPECT_TRUE(util().isIpad());
        // As plain text "10.0" would sort before "9.3", so this needs a comparison by number, part
        // by part.
        EXPECT_TRUE(util().isIosVersionLargerOrEqual("9.3"));
        EXPECT_TRUE(util().isIosVersionLargerOrEqual("10.0"));
        EXPECT_FALSE(util().isIosVersionLargerOrEqual("10.0.1"));
    }
}

// The random helpers draw from the shared secure source, which a test can fix.
TEST(CH3_UtilityController, RandomHelpers_FixedSource_DrawFromTheSharedSource) {
    // The four bytes read as one big-endian number are 10. That gives the hex digit A in each
    // place, and 100 + 10 = 110 for the range.
    platform::RandomSource::setShared(std::make_shared<platform::FixedRandomSource>(bytesFromHex("0000000A")));
    // The argument counts bytes, so 2 gives four digits.
    EXPECT_EQ(util().getRandomHexString(2), "AAAA");
    EXPECT_EQ(util().getRandomHexString(0), "");
    EXPECT_EQ(util().getRandomNumberWithRange(100, 120), 110);
    EXPECT_EQ(util().getRandomNumberWithRange(5, 5), 5);
    // The fixed source has to go before the next checks, since with it two draws would give equal
    // texts.
    platform::RandomSource::setShared(nullptr);
    const std::string random = util().getRandomHexString(16);
    EXPECT_EQ(random.size(), 32u);
    EXPECT_TRUE(util().isValidHexString(random));
    EXPECT_EQ(random.find_first_of("abcdef"), std::string::npos);
    // Two separate draws of 16 random bytes are in practice never equal.
    EXPECT_NE(random, util().getRandomHexString(16));
}

// Time texts in the device's zone (here set to Tokyo), from the settable clock.
TEST(CH3_UtilityController, TimeStrings_FixedClockAndZone_FormatAsPattern) {
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Asia/Tokyo"));
    // 1700000000 seconds after 1970 is 22:13:20 UTC on 14 November 2023. Tokyo is nine hours
    // ahead, so the expected texts show 07:13:20 on the 15th.
    platform::Date::setClock([] { return platform::Date(1700000000.123); });
    // An empty pattern selects minutes, seconds and milliseconds.
    EXPECT_EQ(util().getCurrentTimeString(""), "13:20.123");
    EXPECT_EQ(util().getCurrentTimeString("yyyy/MM/dd HH"), "2023/11/15 07");
    EXPECT_EQ(util().getDateString(platform::Date(1700000000.0)), "2023-11-15 Wed 07:13:20 AM");
    // Clock and zone are settings of the whole process, so both are put back for the tests that
    // run afterwards.
    platform::Date::setClock(nullptr);
    platform::TimeZone::setDeviceTimeZone(std::nullopt);
}

// A value stored through the driver's user-defaults helper is on disk at once
// and reads back from a fresh defaults object on the same file.
TEST(CH3_UtilityController, UserDefaults_StoreAndRead_FlushedToTheAppFile) {
    testsupport::TempDirectory dir("ch3-defaults");
    // Points the app's data directory at the temporary one, so the helper writes the very file
    // that is opened below.
    platform::AppDirectories::setDataDirectory(dir.path());
    auto& u = CH3_UtilityController::sharedController();
    // A key that was never stored reads as a null value and not as an error.
    EXPECT_TRUE(u.getNSUserDefaultsObject("LastReader").isNull());
    u.setNSUserDefaultsObject(platform::Value("A1B2"), "LastReader");
    EXPECT_EQ(u.getNSUserDefaultsObject("LastReader"), platform::Value("A1B2"));
    // Reading back through the same helper could be answered from memory. A second object on the
    // file finds the value only if it has already been written.
    platform::UserDefaults fresh(dir.path("UserDefaults.plist"));
    EXPECT_EQ(fresh.stringForKey("LastReader").valueOr(""), "A1B2");
}
