/*
 * Checks the writing of tag-length-value items as hex text, from single items up to the answer for
 * a card reader and the record of an application. createTLV, appendTLV and getTlv add to a string
 * owned by the caller, while convertToTLV returns its text. Values are already hex, so a length is
 * half the number of digits. The conversion tests build a CoreSaleResponse from a tag list and a
 * result code and convert it once for each value of the tap flag.
 */
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreEmvTag.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {

// Leaves the description unset when none is given. A description such as RECEIPT_CODE makes the
// conversion pass over the item, even if its tag is 8A.
std::shared_ptr<CoreEmvTag> tag(const std::string& hex, const std::string& value, const std::string& description = "") {
    auto t = std::make_shared<CoreEmvTag>();
    t->setHex(hex);
    t->setValue(value);
    if (!description.empty()) t->setEmvDescription(description);
    return t;
}

// An empty list isn't set at all, so the "no tags" rows cover a response whose list was never
// filled.
std::shared_ptr<CoreSaleResponse> responseWith(std::vector<std::shared_ptr<CoreEmvTag>> tags,
                                               std::optional<std::string> code) {
    auto r = std::make_shared<CoreSaleResponse>();
    if (!tags.empty()) r->setEmvTagListArray(std::move(tags));
    r->setCode(std::move(code));
    return r;
}

}  // namespace

// Items: upper-cased by createTLV, as given by appendTLV, lengths in hex without a long form.
TEST(CoreUtilTlv, CreateAndAppendTLV_Items_TagLengthValue) {
    std::string target;
    CoreUtil::TextList list;
    // Four digits make two bytes, hence the length 02. The list stays empty for 9F1D, whereas the
    // 8A item below is also collected there, on its own and without the text already in target.
    CoreUtil::createTLV(*tag("9f1d", "6c7a"), target, &list);
    EXPECT_EQ(target, "9F1D026C7A");
    EXPECT_TRUE(list.empty());
    CoreUtil::createTLV(*tag("8a", "3030"), target, &list);
    EXPECT_EQ(list, (CoreUtil::TextList{"8A023030"}));

    std::string kept;
    EXPECT_EQ(CoreUtil::appendTLV(kept, "9f1d", "6c7a"), "9f1d026c7a");
    std::string long128;
    // 256 digits are 128 bytes, written as 80 directly after the four tag digits, with no 81 in
    // front.
    CoreUtil::appendTLV(long128, "DF01", std::string(256, 'A'));
    EXPECT_EQ(long128.substr(4, 2), "80");
    std::string long256;
    CoreUtil::appendTLV(long256, "DF01", std::string(512, 'A'));
    EXPECT_EQ(long256.substr(4, 3), "100");
    // No zero is put in front here, so the two-digit lengths such as 02 above are padded outside
    // this function.
    EXPECT_EQ(CoreUtil::hexFromInt(0), "0");
    EXPECT_EQ(CoreUtil::hexFromInt(0xABCDEF), "ABCDEF");
}

// The online result: 91/8A/71/72 items kept in order, RECEIPT tags skipped, fallback 8A only without one.
TEST(CoreUtilTlv, ConvertToTLV_Responses_OnlineResult) {
    const std::string issuerData = "0102030405060708";
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<CoreEmvTag>> tags;
        std::optional<std::string> code;
        const char* withoutTap;
        const char* withTap;
    };
    // Without tap, 91, 8A, 71 and 72 go out in response order and 5A is dropped. With tap, 91, 71
    // and 72 are dropped too, and two 8A items give an empty text. If no usable 8A is present,
    // code A supplies 8A023030 and D supplies 8A023035, after any scripts; other codes add
    // nothing. In the receipt row the 8A with 3035 is skipped, so its 8A comes from code D.
    const Case cases[] = {
        {"91, 8A, 5A with A", {tag("91", issuerData), tag("8A", "3030"), tag("5A", "4111")}, "A",
         "91080102030405060708" "8A023030", "8A023030"},
        {"no tags, A", {}, "A", "8A023030", "8A023030"},
        {"no tags, D", {}, "D", "8A023035", "8A023035"},
        {"no tags, other code", {}, "X", "", ""},
        {"no tags, no code", {}, std::nullopt, "", ""},
        {"scripts and a receipt 8A", {tag("71", "AA"), tag("8A", "3035", "RECEIPT_CODE"), tag("72", "BB")}, "D",
         "7101AA7201BB8A023035", "8A023035"},
        {"two 8A items with tap", {tag("8A", "3030"), tag("8A", "3031")}, "A", "8A0230308A023031", ""},
    };
    CoreUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = responseWith(c.tags, c.code);
        EXPECT_EQ(util.convertToTLV(*response, false), c.withoutTap);
        // Converts the same response again with the same util, so leftovers of the first call
        // would show here.
        EXPECT_EQ(util.convertToTLV(*response, true), c.withTap);
    }
}

// The log line names tags and lengths; issuer data never reaches it.
TEST(CoreUtilTlv, ConvertToTLV_IssuerData_NotLogged) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    CoreUtil util;
    util.convertToTLV(*responseWith({tag("91", "DEADBEEFCAFEF00D"), tag("72", "9F180400000001")}, "A"), false);
    platform::Log::removeDestination(capture);
    const auto lines = capture->lines();
    ASSERT_EQ(lines.size(), 1u);
    // 16 digits give 8 bytes and 14 give 7. Searching for a part of the line leaves room for a
    // prefix.
    EXPECT_NE(lines[0].find("Sending tags to device 91 (8 bytes) 72 (7 bytes)"), std::string::npos);
    EXPECT_EQ(lines[0].find("DEADBEEF"), std::string::npos);
    EXPECT_EQ(lines[0].find("9F18"), std::string::npos);
}

// The application record in its item order, with the DF20/DF21/DF22 row of the AID.
TEST(CoreUtilTlv, GetTlv_Aids_RecordWithTheirRow) {
    struct Case {
        const char* aid;
        const char* df20;
        const char* df21;
        const char* df22;
    };
    // The last AID is the beginning of the second, yet it gets zeros, so a shared start alone
    // doesn't select a row.
    const Case cases[] = {
        {"A0000000031010", "0000000000", "0000000000", "0000000000"},
        {"A000000004101001A52B50", "FC509C8800", "0000000000", "FC509C8800"},
        {"A0000000980840", "D84000A800", "0010000000", "D84000F800"},
        {"A0000000250000", "DC50840000", "0000000000", "C400000000"},
        {"A0000001524010", "DC00002000", "0010000000", "FCE09CF800"},
        {"A0000000042203D0561111", "FC501C8800", "0000800000", "FC501C8800"},
        {"A00000000410", "0000000000", "0000000000", "0000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aid);
        // The leading X proves that the record is appended and what was there is kept.
        std::string target = "X";
        CoreUtil::getTlv(target, c.aid, "0101");
        std::string expected = "X";
        // Built with appendTLV because the AIDs differ in length: 14 digits give 07, 22 give 0B.
        CoreUtil::appendTLV(expected, "4F", c.aid);
        // The three row values are ten digits each, so their length is a fixed 05. The argument
        // 0101 reappears as the value of 9F09 at the end.
        expected += std::string("DF150101") + "DF2005" + c.df20 + "DF2105" + c.df21 + "DF2205" + c.df22 +
                    "9F1D086C7A000000000000" + "DF1B0120" + "9F09020101";
        EXPECT_EQ(target, expected);
    }
}

// Entries containing the tag anywhere count.
TEST(CoreUtilTlv, ListContainsTag_Entries_SubstringMatch) {
    // A match may start inside an entry, here at its fifth character; empty entries and an empty
    // list don't match.
    EXPECT_TRUE(CoreUtil::listContainsTag("8A", {"91088A"}));
    EXPECT_FALSE(CoreUtil::listContainsTag("8A", {"9108", ""}));
    EXPECT_FALSE(CoreUtil::listContainsTag("8A", {}));
}
