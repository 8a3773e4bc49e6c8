/*
 * Checks stateless text helpers for blank tests, joining, searching, comparing, hex and bit
 * conversion, and reading leading integers. Two conventions run through the tests. Text of only
 * blanks counts as no text, and positions and hex output work on UTF-16 units, not on bytes of the
 * std::string. Input that cannot be used is answered by a value, such as NSNotFound, nullopt, zero
 * or the nearest limit, so callers must test for that value.
 */
#include "Trovix/Core/Categories/NSStringHelper.h"

#include <gtest/gtest.h>

#include <climits>

using namespace trovix;
using platform::Value;

// Nothing, null, and texts of only blanks and line breaks are empty; "0" and numbers are not.
TEST(NSStringHelper, IsEmptyOrNull_Inputs_BlankOnlyIsEmpty) {
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull(Value()));
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull(Value(nullptr)));
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull(std::optional<std::string>()));
    // The cast gives the null pointer a text type, so this checks a missing C string and not a
    // null Value.
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull(""));
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull("   \n"));
    // The no-break space counts as blank too, which a plain ASCII whitespace test would miss.
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull(std::string("\t\r\n\u00a0")));
    EXPECT_TRUE(NSStringHelper::isEmptyOrNull(Value("  ")));
    EXPECT_FALSE(NSStringHelper::isEmptyOrNull("0"));
    EXPECT_FALSE(NSStringHelper::isEmptyOrNull(std::optional<std::string>(" a ")));
    // A number is a value even when it is zero, so only its presence matters.
    EXPECT_FALSE(NSStringHelper::isEmptyOrNull(Value(0)));
}

// Joins add the separator only after a target that has text.
TEST(NSStringHelper, AddString_Targets_SeparatorOnlyAfterText) {
    EXPECT_EQ(NSStringHelper::addString("b", "a", ","), "a,b");
    EXPECT_EQ(NSStringHelper::addString("b", "", ","), "b");
    // A blank target is replaced, not extended: the result is "b", without the leading blank and
    // line break.
    EXPECT_EQ(NSStringHelper::addString("b", " \n", ","), "b");
    EXPECT_EQ(NSStringHelper::addString("b", std::nullopt, ","), "b");
    // The first item meets an empty target and gets no separator; the target then has text, so "c"
    // is joined as "b,c".
    EXPECT_EQ(NSStringHelper::addStringsFromArray({"b", "c"}, "", ","), "b,c");
    EXPECT_EQ(NSStringHelper::addStringsFromArray({"b", "c"}, "a", " - "), "a - b - c");
    // With no items the target comes back as it was, so an absent one stays absent and does not
    // become "".
    EXPECT_EQ(NSStringHelper::addStringsFromArray({}, std::nullopt, ","), std::nullopt);
    EXPECT_EQ(NSStringHelper::addStringsFromArray({}, "a", ","), "a");
}

// Positions count UTF-16 units; absent, empty and out-of-range searches answer NSNotFound.
TEST(NSStringHelper, IndexOfString_Utf16Text_UnitPositions) {
    // The units are é at 0, € at 1, 𝄞 at 2 and 3, then the two "abc" at 4 and 7, ten units in all.
    const std::string text = "\u00e9\u20ac\U0001D11Eabcabc";  // é € 𝄞 (two units) then abcabc
    EXPECT_EQ(NSStringHelper::indexOfString(text, "abc"), 4);
    EXPECT_EQ(NSStringHelper::indexOfString(text, "abc", 5), 7);
    // The start position is inclusive: a match beginning exactly there is found.
    EXPECT_EQ(NSStringHelper::indexOfString(text, "abc", 4), 4);
    EXPECT_EQ(NSStringHelper::lastIndexOf(text, "abc"), 7);
    EXPECT_EQ(NSStringHelper::indexOfString(text, "\u20ac"), 1);
    EXPECT_EQ(NSStringHelper::indexOfString(text, "x"), NSStringHelper::NSNotFound);
    EXPECT_EQ(NSStringHelper::indexOfString(text, ""), NSStringHelper::NSNotFound);
    // From unit 8 only "bc" is left, so the start is valid but no match fits.
    EXPECT_EQ(NSStringHelper::indexOfString(text, "abc", 8), NSStringHelper::NSNotFound);
    EXPECT_EQ(NSStringHelper::indexOfString(text, "abc", 99), NSStringHelper::NSNotFound);
    EXPECT_EQ(NSStringHelper::indexOfString(text, "abc", -1), NSStringHelper::NSNotFound);
    EXPECT_EQ(NSStringHelper::lastIndexOf(text, "x"), NSStringHelper::NSNotFound);
    // The sentinel is the largest 64-bit value, not -1, so a test such as "index >= 0" would take
    // a miss for a hit.
    EXPECT_EQ(NSStringHelper::NSNotFound, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(NSStringHelper::containsString(text, "ca"));
    // An empty search text is never found, unlike std::string::find, which reports it at the
    // start.
    EXPECT_FALSE(NSStringHelper::containsString(text, ""));
}

// The text between two markers, or nothing when the end marker is missing after the start.
TEST(NSStringHelper, StringBetweenString_Markers_PartOrNothing) {
    EXPECT_EQ(NSStringHelper::stringBetweenString("<a>x</a><a>y</a>", "<a>", "</a>"), "x");
    // Adjacent markers give an empty text, which is a found result and differs from nullopt.
    EXPECT_EQ(NSStringHelper::stringBetweenString("<a></a>", "<a>", "</a>"), "");
    // The end marker is looked for only after the start marker, so the earlier "</a>" does not
    // count.
    EXPECT_EQ(NSStringHelper::stringBetweenString("</a> <a>x", "<a>", "</a>"), std::nullopt);
    EXPECT_EQ(NSStringHelper::stringBetweenString("x</a>", "<a>", "</a>"), std::nullopt);
    EXPECT_EQ(NSStringHelper::stringBetweenString("<a>x", "", "x"), std::nullopt);
}

// Comparisons, prefix tests, joins and first-letter lower-casing.
TEST(NSStringHelper, Comparisons_Texts_ExactOrCaseFolded) {
    EXPECT_TRUE(NSStringHelper::equals("VISA", "VISA"));
    EXPECT_FALSE(NSStringHelper::equals("VISA", "visa"));
    EXPECT_TRUE(NSStringHelper::equalsIgnoringCase("VISA", "visa"));
    EXPECT_TRUE(NSStringHelper::equalsIgnoringCase("\u00c9cole", "\u00e9COLE"));
    EXPECT_FALSE(NSStringHelper::equalsIgnoringCase("VISA", "VISA "));
    EXPECT_TRUE(NSStringHelper::startsWithSubstring("4111", "41"));
    // An empty prefix does not match, in line with the empty search text above.
    EXPECT_FALSE(NSStringHelper::startsWithSubstring("4111", ""));
    EXPECT_FALSE(NSStringHelper::startsWithSubstring("4", "41"));
    EXPECT_EQ(NSStringHelper::concat("05", "27"), "0527");
    EXPECT_EQ(NSStringHelper::lowerCaseFirstLetter("CardType"), "cardType");
    // The first letter is a whole character, not a byte, and the rest keeps its case.
    EXPECT_EQ(NSStringHelper::lowerCaseFirstLetter("\u00c9COLE"), "\u00e9COLE");
    EXPECT_EQ(NSStringHelper::lowerCaseFirstLetter(""), "");
}

// Hex and bit conversions, including zero, odd digits, non-hex pairs and 32-bit saturation.
TEST(NSStringHelper, HexConversions_Inputs_Texts) {
    struct Bits {
        const char* hex;
        const char* bits;
    };
    // Leading zeros are dropped, so 0x42 (66) gives seven bits. Reading stops at the first non-hex
    // character: "3Gxx" is 3, or "11". Text without digits gives 0, and ten F digits saturate at
    // 32 ones.
    const Bits bits[] = {{"42", "1000010"}, {"1E", "11110"}, {"00", "0"},       {"0x1e", "11110"},
                         {" 5", "101"},     {"zz", "0"},     {"", "0"},         {"3Gxx", "11"},
                         {"FFFFFFFFFF", "11111111111111111111111111111111"}};
    for (const auto& b : bits) {
        SCOPED_TRACE(b.hex);
        EXPECT_EQ(NSStringHelper::getBitsFromHex(b.hex), b.bits);
    }
    EXPECT_EQ(NSStringHelper::toBinary(5), "101");
    EXPECT_EQ(NSStringHelper::toBinary(0), "0");

    // Units are written without padding, so the line break (0x0A) is just "a". Such output does
    // not go back through hexToString, which reads pairs.
    EXPECT_EQ(NSStringHelper::stringToHex("A\n"), "41a");
    // The character outside the 16-bit range comes out as its surrogate pair, d834 and dd1e.
    EXPECT_EQ(NSStringHelper::stringToHex("\u20ac\U0001D11E"), "20acd834dd1e");
    EXPECT_EQ(NSStringHelper::hexToString("414243"), "ABC");
    EXPECT_EQ(NSStringHelper::hexToString("6a6B6"), "jk");   // odd last digit ignored
    EXPECT_EQ(NSStringHelper::hexToString("41zz42"), "AB");  // a pair that is not hex is skipped
    // Each pair becomes the character with that code, so C3 is U+00C3 and not the first byte of a
    // UTF-8 sequence.
    EXPECT_EQ(NSStringHelper::hexToString("C3"), "\u00c3");
    EXPECT_EQ(NSStringHelper::hexToString(""), "");
}

// Leading integers of the first n units read like the platform's conversion, saturating at the limits.
TEST(NSStringHelper, IntValueToIndex_Prefixes_LeadingInteger) {
    struct Case {
        const char* text;
        std::size_t n;
        long long expected;
    };
    // The text is cut to n units first, then blanks and a sign are accepted and reading ends at
    // the first non-digit. An n beyond the text is allowed, as with "12" and 10.
    const Case ints[] = {
        {"4111111111111111", 6, 411111}, {"  -42abc", 8, -42}, {"+7", 2, 7},
        {"abc", 3, 0},                   {"12", 10, 12},       {"****1234", 6, 0},
        {"99999999999", 11, INT_MAX},    {"-99999999999", 12, INT_MIN}, {"-2147483648", 11, INT_MIN},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NSStringHelper::intValueToIndex(c.text, c.n), c.expected);
    }
    EXPECT_EQ(NSStringHelper::longValueToIndex("99999999999", 11), 99999999999LL);
    // This is one above LLONG_MAX and saturates, while the negative text below is exactly
    // LLONG_MIN; its count of 20 includes the sign.
    EXPECT_EQ(NSStringHelper::longValueToIndex("9223372036854775808", 19), LLONG_MAX);
    EXPECT_EQ(NSStringHelper::longValueToIndex("-9223372036854775808", 20), LLONG_MIN);
}
