/*
 * Feeds card numbers, complete, masked, cut short or absent, to a static lookup and compares the
 * brand name it returns with a table of expected names. The numbers sit on both sides of range
 * edges, so a rule that is widened or narrowed by one prefix shows up as a failing row. Rows pass
 * no state to one another, and their grouping follows the order in which the rules apply.
 */
#include "Trovix/Core/Utilities/TVXCreditCardUtility.h"

#include <gtest/gtest.h>

using trovix::TVXCreditCardUtility;

// The nine ordered rules, one or more cases each, with the range boundaries.
TEST(CreditCardUtility, GetCardTypeFromBin_RuleTable_GivesBrand) {
    // The first half is optional so that an absent number can stand beside text. Neighbouring rows
    // pin an edge: 3094999999999999 still gives MASTERCARD while 3095000000000000 gives DINERS.
    // "30" gives DINERS but "  30" gives CREDIT CARD, so leading blanks count as part of the
    // number.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        // 1 VISA
        {"4111111111111111", "VISA"}, {"4", "VISA"}, {"4XXXXXXXXXXX1111", "VISA"},
        // 2 AMEX
        {"341111111111111", "AMEX"}, {"371449635398431", "AMEX"},
        // 3 every 5 is Mastercard, also prefixes other systems name otherwise
        {"5105105105105100", "MASTERCARD"}, {"5895620000000000", "MASTERCARD"}, {"5011050000000000", "MASTERCARD"},
        // 4 the JCB ranges and two six-digit prefixes
        {"3088000000000000", "MASTERCARD"}, {"3094999999999999", "MASTERCARD"}, {"3095000000000000", "DINERS"},
        {"3096000000000000", "MASTERCARD"}, {"3102000000000000", "MASTERCARD"}, {"3103000000000000", "CREDIT CARD"},
        {"3111000000000000", "CREDIT CARD"}, {"3112000000000000", "MASTERCARD"}, {"3120000000000000", "MASTERCARD"},
        {"3121000000000000", "CREDIT CARD"}, {"3158000000000000", "MASTERCARD"}, {"3159000000000000", "MASTERCARD"},
        {"3160000000000000", "CREDIT CARD"}, {"3337000000000000", "MASTERCARD"}, {"3349000000000000", "MASTERCARD"},
        {"3350000000000000", "CREDIT CARD"},
        {"3528000000000000", "MASTERCARD"}, {"3589000000000000", "MASTERCARD"}, {"3590000000000000", "CREDIT CARD"},
        {"1003830000000000", "MASTERCARD"}, {"2012820000000000", "MASTERCARD"},
        // 5 CABAL
        {"6035220000000000", "TARJETA_CABAL"}, {"6042010000000000", "TARJETA_CABAL"},
        {"6044000000000000", "TARJETA_CABAL"}, {"6044010000000000", "CREDIT CARD"},
        // 6 MAS
        {"6034930000000000", "TARJETA_MAS"},
        // 7 Diners and Discover
        {"30", "DINERS"}, {"3000000000000000", "DINERS"}, {"3600000000000000", "DINERS"},
        {"3800000000000000", "DINERS"}, {"6011000000000000", "DINERS"}, {"6011860000000000", "DINERS"},
        {"6011990000000000", "DINERS"}, {"6011200000000000", "DINERS"}, {"6011490000000000", "DINERS"},
        {"6011740000000000", "DINERS"}, {"6011770000000000", "DINERS"}, {"6011790000000000", "DINERS"},
        {"6011750000000000", "CREDIT CARD"}, {"6500000000000000", "DINERS"}, {"6440000000000000", "DINERS"},
        {"6490000000000000", "DINERS"}, {"6430000000000000", "CREDIT CARD"},
        // 8 CMR Falabella
        {"6271800000000000", "TARJETA_CMR_FALABELLA"}, {"6000010000000000", "TARJETA_CMR_FALABELLA"},
        // 9 the rest
        {"7000000000000000", "CREDIT CARD"}, {"XXXXXXXXXXXX1111", "CREDIT CARD"}, {"", "CREDIT CARD"},
        {std::nullopt, "CREDIT CARD"}, {"  30", "CREDIT CARD"},
    };
    for (const auto& [number, brand] : cases) {
        // An absent number has no text to print, so the trace shows "(none)" for it.
        SCOPED_TRACE(number.value_or("(none)"));
        // A non-fatal check, so one wrong row does not hide the rows after it.
        EXPECT_EQ(TVXCreditCardUtility::getCardTypeFromBin(number), brand);
    }
}
