/*
 * Checks the currency table in both directions, from number to row and from letter code back to
 * number. Known rows are compared field by field, then numbers 1 to 54 are sent through their
 * codes and back. Values outside the table must give no row, or 0 where a number is returned.
 */
#include "Nebrik/common/src/CoreCurrencyTable.h"

#include <gtest/gtest.h>

using trovix::CoreCurrencyTable;

// Rows against ISO 4217 data, with the table's own exceptions (LVL, VEF; HUF, TWD at 2 digits).
TEST(CoreCurrencyTable, RowForCurrency_KnownNumbers_GiveIsoRow) {
    struct Case {
        int number;
        const char* letter;
        // Kept as text because leading zeros count, as in "032" and "048".
        const char* numeric;
        int minor;
    };
    const Case cases[] = {{1, "AED", "784", 2},  {3, "ARS", "032", 2},  {8, "BHD", "048", 3},
                          {18, "EUR", "978", 2}, {19, "GBP", "826", 2}, {21, "HUF", "348", 2},
                          {24, "ISK", "352", 0}, {26, "JPY", "392", 0}, {28, "KRW", "410", 0},
                          {29, "KWD", "414", 3}, {31, "LVL", "428", 2}, {37, "OMR", "512", 3},
                          {49, "TWD", "901", 2}, {51, "USD", "840", 2}, {52, "VEF", "937", 2},
                          {54, "ZAR", "710", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const auto* row = CoreCurrencyTable::rowForCurrency(c.number);
        // The row is dereferenced below, so a missing one must end the test here.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->number, c.number);
        EXPECT_STREQ(row->letterCode, c.letter);
        EXPECT_STREQ(row->numericCode, c.numeric);
        EXPECT_EQ(row->minorUnits, c.minor);
        EXPECT_EQ(CoreCurrencyTable::currencyForCode(std::string(c.letter)), c.number);
    }
}

// Every number of the table comes back from its own letter code, in alphabetical order.
TEST(CoreCurrencyTable, CurrencyForCode_EveryRow_RoundTripsInAlphabeticalOrder) {
    // An empty string sorts before any code, so the first comparison passes without a special
    // case.
    std::string previous;
    for (int n = 1; n <= 54; ++n) {
        auto code = CoreCurrencyTable::letterCodeForCurrency(n);
        ASSERT_TRUE(code);
        // Strictly less, so a repeated code fails as well as one out of order.
        EXPECT_LT(previous, *code);
        EXPECT_EQ(CoreCurrencyTable::currencyForCode(code), n);
        previous = *code;
    }
}

// Unknown numbers (0, 55, negative) have no row; unknown, lower-case and absent codes give 0.
TEST(CoreCurrencyTable, Lookups_UnknownValues_GiveNoRowAndZero) {
    // 0 and 55 lie just outside the range, and -51 would find USD if the sign were dropped.
    for (int n : {0, 55, -1, -51, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CoreCurrencyTable::rowForCurrency(n), nullptr);
        EXPECT_FALSE(CoreCurrencyTable::letterCodeForCurrency(n));
        // JPY has 0 minor units too, so this result alone does not tell an unknown currency from
        // one without decimals.
        EXPECT_EQ(CoreCurrencyTable::minorUnitsForCurrency(n), 0);
    }
    EXPECT_EQ(CoreCurrencyTable::currencyForCode(std::string("usd")), 0);
    EXPECT_EQ(CoreCurrencyTable::currencyForCode(std::string("XXX")), 0);
    EXPECT_EQ(CoreCurrencyTable::currencyForCode(std::string("")), 0);
    EXPECT_EQ(CoreCurrencyTable::currencyForCode(std::nullopt), 0);
}
