#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

#include "Platform/Crypto/Fake/FixedRandomSource.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Bytes;
using platform::bytesFromHex;
using platform::hexFromBytes;

namespace {

const derovOTA_UtilityController& util() { return derovOTA_UtilityController::sharedInstance(); }

// Captures the console for one test and gives the standard output back.
class derovOTA_UtilityControllerConsole : public ::testing::Test {
protected:
    void SetUp() override { platform::ConsoleOutput::setSink(console_); }
    void TearDown() override { platform::ConsoleOutput::setSink(nullptr); }
    std::shared_ptr<platform::CapturingConsoleSink> console_ = std::make_shared<platform::CapturingConsoleSink>();
};

std::string itemHex(const std::optional<Bytes>& item) { return item ? hexFromBytes(*item) : "<none>"; }

}  // namespace

// The item builder: tag bytes, each length form at its boundaries, for text and bytes alike.
TEST(derovOTA_UtilityController, GetTlvData_LengthForms_TagLengthValue) {
    struct Case {
        std::size_t valueBytes;
        const char* lengthHex;
    };
    const Case cases[] = {{0, "00"}, {126, "7E"}, {127, "82007F"}, {128, "8180"}, {255, "81FF"}, {256, "820100"},
                          {300, "82012C"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueBytes);
        const Bytes value(c.valueBytes, 0x5A);
        const std::string expected = std::string("DF2F") + c.lengthHex + hexFromBytes(value);
        EXPECT_EQ(itemHex(util().getTlvData("DF2F", value)), expected);
        EXPECT_EQ(itemHex(util().getTlvData("DF2F", hexFromBytes(value))), expected);
    }
    EXPECT_EQ(itemHex(util().getTlvData("DF2F", "8C84")), "DF2F028C84");
    EXPECT_EQ(itemHex(util().getTlvData("DF2F", platform::Value(Bytes{0x8C, 0x84}))), "DF2F028C84");
    // The length always counts the bytes written: an odd text reads as led by a 0.
    EXPECT_EQ(itemHex(util().getTlvData("DF2F", "ABC")), "DF2F020ABC");
}

// A record value that is neither text nor bytes gives no item and says so on the console.
TEST_F(derovOTA_UtilityControllerConsole, GetTlvData_OtherKindOfValue_NothingAndConsoleLine) {
    EXPECT_EQ(util().getTlvData("DF2F", platform::Value(42)), std::nullopt);
    EXPECT_EQ(util().getTlvData("DF2F", platform::Value()), std::nullopt);
    EXPECT_EQ(console_->lines(), (std::vector<std::string>{"Error - getTlvData - Unknown type: signed",
                                                           "Error - getTlvData - Unknown type: null"}));
    EXPECT_TRUE(util().getTlvData("DF2F", platform::Value("8C84")).has_value());
    EXPECT_EQ(console_->lines().size(), 2u);
}

// The decoder: tags of several bytes, the stop at tag 00, cut items dropped, the length-bit rules.
TEST(derovOTA_UtilityController, DecodeTlv_ReaderReplies_TagValueRecord) {
    const platform::Dictionary info = util().decodeTlv("DF861E020004DF86290201020000" "9F0201AA");
    EXPECT_EQ(info, (platform::Dictionary{{"DF861E", "0004"}, {"DF8629", "0102"}}));

    EXPECT_EQ(util().decodeTlv("DF861E020004DF862904AABB"), (platform::Dictionary{{"DF861E", "0004"}}));
    EXPECT_EQ(util().decodeTlv("DF861E8202"), platform::Dictionary{});
    EXPECT_EQ(util().decodeTlv(""), platform::Dictionary{});
    // 83 has the bits of 82: two length bytes follow.
    EXPECT_EQ(util().decodeTlv("DF0183000201FF"), (platform::Dictionary{{"DF01", "01FF"}}));
    // 84 has neither: it is the length 132 itself.
    const std::string value(264, 'C');
    EXPECT_EQ(util().decodeTlv("5A84" + value), (platform::Dictionary{{"5A", value}}));
    EXPECT_EQ(util().decodeTlv("5A00df0101aa"), (platform::Dictionary{{"5A", ""}, {"DF01", "AA"}}));
    EXPECT_EQ(util().convertTlvUnsignedCharDataToDict(bytesFromHex("DF01020102DF0201AA"), 5),
              (platform::Dictionary{{"DF01", "0102"}}));
}

// The text routines, including the two that differ from the channel layer's.
TEST(derovOTA_UtilityController, TextRoutines_Cases_Results) {
    EXPECT_EQ(util().hexStringToBytes("ABC"), (Bytes{0x0A, 0xBC}));
    EXPECT_EQ(util().hexStringToInt("1F4"), 500u);
    EXPECT_EQ(util().hexStringToInt("xyz"), 0u);
    EXPECT_EQ(util().splitHexStringIntoXbyteArray("0123456789", 2),
              (std::vector<std::string>{"0123", "4567", "89"}));
    EXPECT_EQ(util().convertIntTo2ByteString(0x1F4), "01F4");
    EXPECT_EQ(util().convertIntTo4ByteString(0x01020304), "01020304");

    for (const auto& [text, numeric] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"0123", true}, {"12a", false}, {"1.5", false}, {" 1", false}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(util().isNumeric(text), numeric);
    }
    EXPECT_FALSE(util().isContainString("", ""));
    EXPECT_FALSE(util().isContainString("abc", ""));
    EXPECT_TRUE(util().isContainString("abc", "bc"));

    EXPECT_EQ(util().convertFirstCharacterToLowerCase("KeyName"), "keyName");
    EXPECT_EQ(util().convertFirstCharacterToLowerCase(""), "");
    EXPECT_EQ(util().convertFirstCharacterToLowerCase("\xC3\x89t\xC3\x89"), "\xC3\xA9t\xC3\x89");
    EXPECT_EQ(util().convertFirstCharacterToLowerCase("1A"), "1A");
}

// Every random digit is one uniform draw of 16 from the process's source.
TEST(derovOTA_UtilityController, GetRandomHexString_ReplacedSource_DigitsFromIt) {
    Bytes words;
    for (std::uint8_t d : {0x0, 0x1, 0xA, 0xF}) words.insert(words.end(), {0x00, 0x00, 0x00, d});
    platform::RandomSource::setShared(std::make_shared<platform::FixedRandomSource>(words));
    const std::string drawn = util().getRandomHexString(3);
    platform::RandomSource::setShared(nullptr);
    EXPECT_EQ(drawn, "01AF01");
    EXPECT_EQ(util().getRandomHexString(0), "");
}
