/*
 * Exercises the decoding of tag-length-value data into nested Dictionary maps, the byte rules for
 * tags and lengths, and the lookup of tag names. Most cases start as hex text and pass through the
 * helper decode, which turns a missing result into an exception, so the test bodies work with a
 * plain map. In that map the key is the tag in hex, and the entry is itself a Dictionary with
 * "name", "length" and "value". A primitive item has hex text as its value, a constructed one a
 * further map. The nesting test builds raw bytes instead and calls decodeTlv directly.
 */
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/common/src/SGLength.h"
#include "Nebrik/common/src/SGTag.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Dictionary;

namespace {

// The tag texts of a decoded map, in key order.
std::vector<std::string> tagsOf(const Dictionary& map) { return map.keys(); }

// Throws when the tag is absent or its entry is no Dictionary, so the test fails with the tag
// named instead of following a null pointer. The reference is reached through map, so map must
// outlive it; a temporary lasts only to the end of the full expression.
const Dictionary& itemOf(const Dictionary& map, const std::string& tag) {
    const Dictionary* item = map.get(tag) ? map.get(tag)->ifDictionary() : nullptr;
    if (!item) throw std::runtime_error("no item " + tag);
    return *item;
}

std::string textOf(const Dictionary& item, const char* key) { return item.text(key).valueOr("<none>"); }

// Only a none from parseTLV throws. Empty input is no failure: it gives an empty map, which the
// edge-case table relies on.
Dictionary decode(const std::string& hex) {
    const auto map = CoreUtil().parseTLV(hex);
    if (!map) throw std::runtime_error("no map for " + hex);
    return *map;
}

}  // namespace

// Three primitive items with their names, lengths and values.
TEST(CoreUtilDecoder, ParseTLV_AmountPanCurrency_ThreeItems) {
    // Splits as 9F02 06 000000001234, then 5A 08 with eight bytes, then 5F2A 02 0840. The low five
    // bits of 9F and 5F are all set, so a second tag byte follows; those of 5A are not, so its tag
    // ends there.
    const Dictionary map = decode("9F02060000000012345A0841111111111111115F2A020840");
    // Keys come back sorted, not in input order: 9F02 is first in the data and last here.
    EXPECT_EQ(tagsOf(map), (std::vector<std::string>{"5A", "5F2A", "9F02"}));
    const auto& amount = itemOf(map, "9F02");
    EXPECT_EQ(textOf(amount, "name"), "Amount, Authorised (Numeric)");
    // Length counts bytes while the value is hex text, so 6 goes with twelve digits.
    EXPECT_EQ(amount.signedInteger("length").valueOr(-1), 6);
    EXPECT_EQ(textOf(amount, "value"), "000000001234");
    EXPECT_EQ(textOf(itemOf(map, "5A"), "name"), "Application Primary Account Number (PAN)");
    EXPECT_EQ(itemOf(map, "5A").signedInteger("length").valueOr(-1), 8);
    EXPECT_EQ(textOf(itemOf(map, "5F2A"), "name"), "Transaction Currency Code");
    EXPECT_EQ(textOf(itemOf(map, "5F2A"), "value"), "0840");
}

// A constructed 70 holding 50 decodes into a nested map.
TEST(CoreUtilDecoder, ParseTLV_Template_Nests) {
    // 70 has the constructed bit 0x20 set, so its three value bytes 50 01 41 are decoded again as
    // an item rather than kept as text.
    const Dictionary map = decode("7003500141");
    const auto& outer = itemOf(map, "70");
    EXPECT_EQ(textOf(outer, "name"), "EMV Proprietary Template");
    EXPECT_EQ(outer.signedInteger("length").valueOr(-1), 3);
    const Dictionary* inner = outer.get("value")->ifDictionary();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(textOf(itemOf(*inner, "50"), "name"), "Application Label");
    EXPECT_EQ(textOf(itemOf(*inner, "50"), "value"), "41");
}

// Padding, long lengths, invalid length bytes, truncation and a repeated tag, as one table.
TEST(CoreUtilDecoder, ParseTLV_EdgeCases_ItemsDecodedSoFar) {
    // Length byte 81 announces one further length byte, and 90 is 144, so 288 hex digits must
    // follow.
    const std::string long144 = "DF01" "8190" + std::string(288, 'A');
    struct Case {
        std::string hex;
        std::vector<std::string> tags;
    };
    // Zero bytes before, between or after items are skipped. Decoding stops, keeping earlier
    // items, at length bytes 80 and 85, at length 00, at a tag or length field cut short (9F,
    // DFFF, 5A83FFFF), and at a length beyond the remaining data: 9F0205 claims five bytes and has
    // one, 5A84FFFFFFFF claims 4294967295.
    const Case cases[] = {
        {"00005A01AA", {"5A"}},
        {"5A01AA00009F02010A", {"5A", "9F02"}},
        {long144, {"DF01"}},
        {"5A01AA9F0280", {"5A"}},
        {"5A01AA9F0285010203040506", {"5A"}},
        {"5A01AA9F020501", {"5A"}},
        {"5A01AA9F0200", {"5A"}},
        {"5A01AA9F", {"5A"}},
        {"5A01AA5A01BB", {"5A"}},
        {"DF7901AA", {"DF79"}},
        {"", {}},
        {"5A84FFFFFFFF00", {}},
        {"5A83FFFF", {}},
        {"9F", {}},
        {"DFFF", {}},
        {"0000", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(tagsOf(decode(c.hex)), c.tags);
    }
    EXPECT_EQ(itemOf(decode(long144), "DF01").signedInteger("length").valueOr(-1), 144);
    // The later of two equal tags replaces the earlier, so one key is left and it holds BB.
    EXPECT_EQ(textOf(itemOf(decode("5A01AA5A01BB"), "5A"), "value"), "BB");
    EXPECT_EQ(textOf(itemOf(decode("DF7901AA"), "DF79"), "name"), "");
    // 8F has its high bit set and so continues the tag, 7F has it clear and ends it: the tag is
    // three bytes long, with length 01 and value AA.
    EXPECT_EQ(tagsOf(decode("DF8F7F01AA")), (std::vector<std::string>{"DF8F7F"}));
}

// An odd length gives none and "Invalid TLV" on the system log.
TEST(CoreUtilDecoder, ParseTLV_OddLength_NoneAndLogged) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    EXPECT_EQ(CoreUtil().parseTLV("5A01A"), std::nullopt);
    // Removed before the ASSERT below, which leaves the test at once on failure and would
    // otherwise leave the destination registered.
    platform::Log::removeDestination(capture);
    ASSERT_EQ(capture->lines().size(), 1u);
    EXPECT_NE(capture->lines()[0].find("Invalid TLV"), std::string::npos);
}

// Nesting deeper than the bound stops like malformed data; shallower nesting decodes.
TEST(CoreUtilDecoder, DecodeTlv_DeepNesting_Bounded) {
    // Wraps the item 5A 01 AA in depth templates from the inside out. Each short-form wrap adds
    // two bytes: 3, 5, 7 and so on.
    const auto nested = [](int depth) {
        platform::Bytes bytes{0x5A, 0x01, 0xAA};
        for (int i = 0; i < depth; ++i) {
            platform::Bytes outer{0x70};
            if (bytes.size() < 0x80) {
                outer.push_back(static_cast<std::uint8_t>(bytes.size()));
            } else {
                // From 128 bytes on, the short form no longer fits. After 63 wraps the content is
                // 129 bytes, written as 81 81. The single byte after 81 holds at most 255, so the
                // content must stay below 256 bytes for the data to be well formed.
                outer.push_back(0x81);
                outer.push_back(static_cast<std::uint8_t>(bytes.size()));
            }
            outer.insert(outer.end(), bytes.begin(), bytes.end());
            bytes = outer;
        }
        return bytes;
    };
    const Dictionary shallow = CoreUtil::decodeTlv(nested(CoreUtil::kMaxTlvDepth - 1));
    EXPECT_EQ(tagsOf(shallow), (std::vector<std::string>{"70"}));
    // Accepts an empty map as well as a lone outer 70, so the test doesn't fix how much survives
    // beyond the bound.
    EXPECT_TRUE(CoreUtil::decodeTlv(nested(CoreUtil::kMaxTlvDepth + 40)).keys().size() <= 1);
    // Each pair reads as tag 70 with length 70, which is 112. Within such a template only 110
    // bytes remain after the next pair, so the inner item is cut short.
    platform::Bytes big(100000, 0x70);
    EXPECT_NO_FATAL_FAILURE(CoreUtil::decodeTlv(big));
}

// Hex digits read until the first other character; too many give the largest number.
TEST(CoreUtilDecoder, HexToInt_Texts_LeadingHexDigits) {
    EXPECT_EQ(CoreUtil::hexToInt("9f"), 0x9Fu);
    EXPECT_EQ(CoreUtil::hexToInt("G1"), 0u);
    EXPECT_EQ(CoreUtil::hexToInt("1G"), 1u);
    EXPECT_EQ(CoreUtil::hexToInt("FFFFFFFFFF"), 0xFFFFFFFFu);
}

// Tag and length byte rules.
TEST(CoreUtilDecoder, ByteRules_TagAndLength_AsDefined) {
    // Zero is padding, not a tag. In 0x70 bit 0x20 is set, in 0x5A it is clear; 0x81 has its high
    // bit set, so another tag byte follows.
    EXPECT_FALSE(SGTag::isValid(0));
    EXPECT_TRUE(SGTag::isConstructed(0x70));
    EXPECT_FALSE(SGTag::isConstructed(0x5A));
    EXPECT_TRUE(SGTag::isMultiByte(0x9F));
    EXPECT_FALSE(SGTag::isLast(0x81));
    // Up to 7F the byte is the length itself; 81 to 84 announce one to four further length bytes,
    // hence 2 for 0x82 below.
    for (int b : {0x00, 0x7F, 0x81, 0x84}) EXPECT_TRUE(SGLength::isValid(static_cast<std::uint8_t>(b))) << b;
    for (int b : {0x80, 0x85, 0xFF}) EXPECT_FALSE(SGLength::isValid(static_cast<std::uint8_t>(b))) << b;
    EXPECT_EQ(SGLength::getLength(0x82), 2u);
}

// The table holds 136 names; the special rows verbatim and the names quoted for the decoder.
TEST(CoreUtilDecoder, TagNames_Table_SpecialRowsVerbatim) {
    EXPECT_EQ(SGTag::nameCount(), 136u);
    const std::pair<const char*, const char*> rows[] = {
        {"42", "Issuer Identification Number (IIN)"},
        {"4F", "Application Identifier (AID) \u2013 card"},
        {"9F06", "Application Identifier (AID) \u2013 terminal"},
        {"9F08", "Application Version Number"},
        {"9F09", "Application Version Number"},
        {"9F0D", "Issuer Action Code \u2013 Default"},
        {"9F0E", "Issuer Action Code \u2013 Denial"},
        {"9F0F", "Issuer Action Code \u2013 Online"},
        {"5F55", "Issuer Country Code (alpha2 format)"},
        {"5F56", "Issuer Country Code (alpha3format)"},
        {"5F57", "Account Type"},
        {"9F3D", "TransactionReference Currency Exponent"},
        {"9F41", "Transaction SequenceCounter"},
        {"9F49", "Dynamic Data Authentication Data Object List(DDOL)"},
        {"9F4C", "ICC Dynamic Number"},
        {"BF0C", "File Control Information (FCI) Issuer Discretionary Data"},
        {"E0", "Receive Data Elements"},
        {"E1", "Issue Data Elements (Secure)"},
        {"E2", "Decision"},
        {"E3", "Issue Data Elements (Non-Secure)"},
        {"C2", "Encrypted Data"},
        {"DF01", "Digits"},
        {"DF02", "Status Bytes"},
        {"DF11", "Acquirer ID"},
        {"DF12", "Answer To Reset (ATR)"},
        {"DF13", "ISO 7811 Track 1 card data"},
        {"DF14", "ISO 7811 Track 2 card data"},
        {"DF15", "ISO 7811 Track 3 card data"},
        {"DF16", "Enciphered PIN Block"},
        {"DF17", "Key Serial Number"},
        {"DF18", "Risk Management"},
        {"8A", "Authorisation Response Code"},
        {"89", "Authorisation Code"},
        {"5A", "Application Primary Account Number (PAN)"},
        {"9F26", "Application Cryptogram"},
        {"9F27", "Cryptogram Information Data"},
        {"9F02", "Amount, Authorised (Numeric)"},
        {"5F2A", "Transaction Currency Code"},
        {"70", "EMV Proprietary Template"},
        {"50", "Application Label"},
        {"DF79", ""},
    };
    for (const auto& [tag, name] : rows) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(SGTag::getName(tag), name);
    }
}
