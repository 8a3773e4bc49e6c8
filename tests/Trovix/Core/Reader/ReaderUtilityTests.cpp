#include "Trovix/Core/Reader/TVXDEROVUtility.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Array;
using platform::Value;
using U = TVXDEROVUtility;

namespace {

Array numbers(std::initializer_list<unsigned> list) {
    Array out;
    for (unsigned n : list) out.emplace_back(n);
    return out;
}

}  // namespace

// Currency codes: the three signs, the codes shown as letters, and the dollar sign for anything else.
TEST(ReaderUtility, GetCurrencyCharacters_Codes_FacadeCharacters) {
    struct Row {
        std::optional<std::string> code;
        Array characters;
    };
    const std::vector<Row> rows{
        {"USD", numbers({28})},         {"EUR", numbers({29})},         {"GBP", numbers({31})},
        {"JPY", numbers({9, 15, 24})},  {"SAR", numbers({18, 0, 17})},  {"CAD", numbers({2, 0, 3})},
        {"BHD", numbers({1, 7, 3})},    {"AED", numbers({0, 4, 3})},    {"ZAR", numbers({25, 0, 17})},
        {"usd", numbers({28})},         {"jpy", numbers({28})},         {"XXX", numbers({28})},
        {"", numbers({28})},            {std::nullopt, numbers({28})},  {"JPYX", numbers({28})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code.value_or("(none)"));
        EXPECT_EQ(U::getCurrencyCharactersForCurrencyCode(row.code), row.characters);
    }
}

// The first name holding a brand word (in upper case) wins, else the first name; nothing for no names.
TEST(ReaderUtility, AutoSelectApplication_Lists_BrandNameOrFirst) {
    EXPECT_EQ(U::autoSelectApplication(Array{"DEBIT APP", "VISA CREDIT"}), Value("VISA CREDIT"));
    EXPECT_EQ(U::autoSelectApplication(Array{"DEBIT APP", "Visa Credit"}), Value("Visa Credit"));
    EXPECT_EQ(U::autoSelectApplication(Array{"LOCAL", "American Express", "MasterCard"}), Value("American Express"));
    EXPECT_EQ(U::autoSelectApplication(Array{"LOCAL", "BANK"}), Value("LOCAL"));
    EXPECT_EQ(U::autoSelectApplication(Array{7, "Diners Club"}), Value("Diners Club"));
    EXPECT_EQ(U::autoSelectApplication(Array{}), Value());
}

// The TLV prepend: tag, one length byte in hex, value, then the old text; long values keep the plain count.
TEST(ReaderUtility, AppendTLV_ShortAndLongValues_TagLengthValueThenText) {
    EXPECT_EQ(U::appendTLV("9F0206000000001000", "9f06", "A0000000031010"),
              "9f0607A00000000310109F0206000000001000");
    EXPECT_EQ(U::appendTLV("", "5A", ""), "5A00");
    EXPECT_EQ(U::appendTLV("", "DF01", "ABC"), "DF0101ABC");  // odd digit count: integer half
    const std::string value(600, 'F');
    EXPECT_EQ(U::appendTLV("T", "DF02", value), "DF02" + std::string("12C") + value + "T");
}

// Device names are A..Z then 0..9.
TEST(ReaderUtility, DeviceNames_Always_LettersThenDigits) {
    auto names = U::deviceNames();
    ASSERT_EQ(names.size(), 36u);
    EXPECT_EQ(names.front(), "A");
    EXPECT_EQ(names[25], "Z");
    EXPECT_EQ(names[26], "0");
    EXPECT_EQ(names.back(), "9");
}
