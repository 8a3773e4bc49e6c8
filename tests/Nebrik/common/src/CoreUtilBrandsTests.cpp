/*
 * Checks how a card brand is found from a chip's AID or from the leading digits of a card number,
 * and which version text follows from the brand. A table of regional ranges, set directly or
 * loaded from a bundle's resource file, is consulted before the built-in BIN rules. The table
 * belongs to one utility object, so most tests make their own, while the bundle directory is
 * global and is reset by the fixture. The sale classes are checked to take their brand from the
 * same rules.
 */
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Platform/Resources/Bundle.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {
// The expected text is a brand in the first two tables and a version in the third.
struct Case {
    const char* input;
    const char* expected;
};
}  // namespace

// AIDs of the table, in either case, and one that is in no entry.
TEST(CoreUtilBrands, CardTypeBasedOnAid_TableCases_GiveBrand) {
    // A0000000031010 gives VISA, but A0000000031010020, which begins with the same characters,
    // gives VISA DEBIT, so the shorter entry must not capture the longer AID. "VISA DEBIT" and
    // "VISA_DEBIT" are different results and must not be merged. An unknown or empty AID gives an
    // empty text, unlike a BIN.
    const Case cases[] = {
        {"a0000000041010", "MASTERCARD"}, {"A0000000043060", "MAESTRO"},     {"A0000000031010", "VISA"},
        {"A0000000651010", "JCB"},        {"A0000009999999", ""},            {"A000000003101002", "VISA DEBIT"},
        {"A0000000031010020", "VISA DEBIT"}, {"A0000000980840", "VISA_DEBIT"}, {"A0000001524010", "DISCOVER"},
        {"A00000002501", "AMEX"},         {"", ""},
    };
    CoreUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(util.cardTypeBasedOnAid(c.input), c.expected);
    }
}

// The built-in BIN rules in order, at their boundaries.
TEST(CoreUtilBrands, CardTypeBasedOnBin_RuleBoundaries_GiveBrand) {
    // Ranges include both ends: 622126 to 622925 is DISCOVER, and the numbers just outside fall to
    // MAESTRO. Narrow rules beat broad ones, so 490300 is SWITCH although 4111 is VISA. VISA is
    // also the answer when nothing matches, as for 2220, 700000 and the empty text, so it does not
    // prove that a rule was met.
    const Case cases[] = {
        {"341111", "AMEX"},     {"371111", "AMEX"},        {"601100", "DISCOVER"},   {"650000", "DISCOVER"},
        {"622126", "DISCOVER"}, {"622925", "DISCOVER"},    {"622926", "MAESTRO"},    {"622125", "MAESTRO"},
        {"644000", "DISCOVER"}, {"649999", "DISCOVER"},    {"643999", "MAESTRO"},    {"490300", "SWITCH"},
        {"564182", "SWITCH"},   {"633110", "SWITCH"},      {"675900", "SWITCH"},     {"6304", "LASER"},
        {"670900", "LASER"},    {"633400", "SOLO"},        {"676700", "SOLO"},       {"3527", "VISA"},
        {"3528", "JCB"},        {"3530", "JCB"},           {"3589", "JCB"},          {"3590", "VISA"},
        {"2220", "VISA"},       {"2221", "MASTERCARD"},    {"2720", "MASTERCARD"},   {"2721", "VISA"},
        {"510000", "MASTERCARD"}, {"559999", "MASTERCARD"}, {"201400", "DINERS"},    {"309000", "DINERS"},
        {"300000", "DINERS"},   {"305999", "DINERS"},      {"360000", "DINERS"},     {"500000", "MAESTRO"},
        {"560000", "MAESTRO"},  {"690000", "MAESTRO"},     {"62", "MAESTRO"},        {"4111", "VISA"},
        {"4111111111111111", "VISA"}, {"", "VISA"},        {"700000", "VISA"},
    };
    CoreUtil util;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(util.cardTypeBasedOnBin(c.input), c.expected);
    }
}

// A regional entry wins over the built-in rules; an entry without "|" never matches.
TEST(CoreUtilBrands, CardTypeBasedOnBin_RegionalTable_CheckedFirst) {
    CoreUtil util;
    // "3411" has no brand part, so it is passed over and 341111 still reaches the built-in AMEX
    // rule.
    util.setCustomBinRanges(CoreUtil::TextList{"3411", "4111|VISA_DEBIT"});
    EXPECT_EQ(util.cardTypeBasedOnBin("4111111111111111"), "VISA_DEBIT");
    EXPECT_EQ(util.cardTypeBasedOnBin("341111"), "AMEX");
    EXPECT_EQ(util.checkCustomBinRanges("3411"), std::nullopt);
    // Setting a table replaces the one before, so 4111 no longer matches.
    util.setCustomBinRanges(CoreUtil::TextList{});
    EXPECT_EQ(util.checkCustomBinRanges("4111"), std::nullopt);
}

// The brand's version, and its hex form for the EMV payload.
TEST(CoreUtilBrands, GetVersionBasedOnBrand_Brands_VersionAndHex) {
    // The brand is compared as a whole name: VISA gives 1.01, but VISA DEBIT gives 1.0.
    const Case cases[] = {{"VISA", "1.01"}, {"DISCOVER", "1.01"}, {"VISA DEBIT", "1.0"}, {"MASTERCARD", "1.0"},
                          {"", "1.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CoreUtil::getVersionBasedOnBrand(c.input), c.expected);
    }
    // Each character becomes two upper-case hex digits: "1" is 31, "." is 2E and "0" is 30.
    EXPECT_EQ(CoreUtil::asciiToHexString("1.01"), "312E3031");
    EXPECT_EQ(CoreUtil::asciiToHexString(""), "");
}

// The sale classes set their brand through the shared utility.
TEST(CoreUtilBrands, SetCardTypeBasedOn_AidAndBin_SetCardType) {
    CoreSaleEmv emv;
    emv.setCardTypeBasedOnAid("A0000000041010");
    EXPECT_EQ(emv.cardType(), "MASTERCARD");
    CoreSaleTrack track;
    // A full card number may be passed, since its leading 37 decides the brand.
    track.setCardTypeBasedOnBin("371449635398431");
    EXPECT_EQ(track.cardType(), "AMEX");
}

namespace {
struct CoreUtilBinFile : ::testing::Test {
    // Runs even when an assertion has ended the test early, so the bundle directory does not leak
    // into later tests.
    ~CoreUtilBinFile() override { platform::Bundle::setMainBundleDirectory(""); }
    // Must be called before the ranges are retrieved, because it chooses the folder they are read
    // from.
    static void use(const std::string& bundle) {
        platform::Bundle::setMainBundleDirectory(std::string(TROVIX_TEST_DATA_DIR) + "/Nebrik/payconfig/" + bundle);
    }
};
}  // namespace

// The last "regionalDebitBinRanges" list replaces earlier ones; items kept as they stand, first match wins.
TEST_F(CoreUtilBinFile, RetrieveBinRanges_TwoLists_LastReplacesFirst) {
    use("AllEntries");
    CoreUtil util;
    const auto table = util.retrieveBinRangesFromResourceFile();
    ASSERT_TRUE(table);
    EXPECT_EQ(*table, (CoreUtil::TextList{"4|DEBIT", "45|OTHER", "5000"}));
    EXPECT_EQ(util.customBinRanges(), table);
    // 451234 fits both "4|DEBIT" and "45|OTHER". The first in list order wins, not the longest, so
    // changing the order of the file changes brands.
    EXPECT_EQ(util.cardTypeBasedOnBin("451234"), "DEBIT");
    // "5000" has no brand, so the built-in rules decide.
    EXPECT_EQ(util.cardTypeBasedOnBin("500012"), "MAESTRO");
}

// A file without a list returns the table set before, unchanged.
TEST_F(CoreUtilBinFile, RetrieveBinRanges_FileWithoutList_KeepsTable) {
    use("LiveOnly");
    CoreUtil util;
    // With no table set before and no list in the file there is nothing to return.
    EXPECT_EQ(util.retrieveBinRangesFromResourceFile(), std::nullopt);
    util.setCustomBinRanges(CoreUtil::TextList{"1|ONE"});
    // The result is the table now in force, so getting one back does not mean that the file
    // contained a list.
    EXPECT_EQ(util.retrieveBinRangesFromResourceFile(), (CoreUtil::TextList{"1|ONE"}));
}

// Missing, malformed or DTD-carrying files give nothing and leave the installed table.
TEST_F(CoreUtilBinFile, RetrieveBinRanges_UnreadableFile_NothingAndTableUnchanged) {
    for (const char* bundle : {"Missing", "Malformed", "WithDoctype"}) {
        SCOPED_TRACE(bundle);
        use(bundle);
        CoreUtil util;
        util.setCustomBinRanges(CoreUtil::TextList{"1|ONE"});
        // Unlike a file that merely lacks the list, an unreadable one returns nothing even though
        // a table is set. A caller that needs the table in force must ask customBinRanges().
        EXPECT_EQ(util.retrieveBinRangesFromResourceFile(), std::nullopt);
        EXPECT_EQ(util.customBinRanges(), (CoreUtil::TextList{"1|ONE"}));
    }
}
