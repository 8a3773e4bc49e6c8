/*
 * Checks the rounding behaviours for amounts and for tax rates by passing them to Decimal's round,
 * multiply and divide and comparing the resulting text.
 */
#include "Trovix/Core/Categories/DecimalHandlerBankers.h"

#include "Platform/Records/Decimal.h"

#include <gtest/gtest.h>

using platform::Decimal;
using platform::DecimalRoundingMode;

// The amount behaviour: half-to-even, 2 places, nothing raised.
TEST(DecimalHandlerBankers, BankersHandlerForAmount_Fields_HalfEvenTwoPlacesQuiet) {
    const auto h = trovix::bankersHandlerForAmount();
    EXPECT_EQ(h.roundingMode, DecimalRoundingMode::Bankers);
    EXPECT_EQ(h.scale, 2);
    EXPECT_FALSE(h.raiseOnExactness || h.raiseOnOverflow || h.raiseOnUnderflow || h.raiseOnDivideByZero);
    // 0.825 is a tie and 2 is even, so it stays at 0.82; 0.835 is a tie after an odd 3 and goes
    // up.
    EXPECT_EQ(Decimal::fromString("0.825").round(h).toString(), "0.82");
    EXPECT_EQ(Decimal::fromString("2.345").round(h).toString(), "2.34");
    EXPECT_EQ(Decimal::fromString("0.835").round(h).toString(), "0.84");
    EXPECT_TRUE(Decimal::fromString("1").divide(Decimal(), h).isNaN());
    // The product would be 1e254, too large for a Decimal, and shows up as NaN.
    EXPECT_TRUE(Decimal::fromString("1e127").multiply(Decimal::fromString("1e127"), h).isNaN());
}

// The tax behaviour at 5 places undoes a double's error in a rate factor
// (0.29 % read through a double is 0.002899999...).
TEST(DecimalHandlerBankers, BankersHandlerForTax_FivePlaces_RoundsRateFactor) {
    const auto h = trovix::bankersHandlerForTax(5);
    EXPECT_EQ(h.scale, 5);
    EXPECT_EQ(h.roundingMode, DecimalRoundingMode::Bankers);
    // 2899999 with exponent -9 is 0.002899999, which becomes 0.00290 at five places.
    const Decimal factor = Decimal::fromMantissa(2899999, -9, false).round(h);
    EXPECT_EQ(factor.toString(), "0.0029");
    // 10.00 times 0.0029 is 0.029, so two places give 0.03.
    EXPECT_EQ(Decimal::fromString("10.00").multiply(factor, trovix::bankersHandlerForAmount()).toString(), "0.03");
    EXPECT_EQ(Decimal::fromString("0.000125").round(h).toString(), "0.00012");
}
