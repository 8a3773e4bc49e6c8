// Currency units to whole cents: the decimal of the double's shortest text,
// rounded once, half to even.
#include "Mobrel/Utility/MobrelCents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mobrel {
namespace {

// Amounts whose binary product with 100 falls just below the whole cent still give it.
TEST(MobrelCentsTest, FromAmount_Table_RoundsHalfToEven) {
    const struct {
        double amount;
        std::optional<std::int64_t> cents;
    } cases[] = {
        {19.99, 1999}, {0.29, 29}, {-1.239, -124}, {10.0, 1000}, {0.125, 12}, {0.135, 14}, {-0.005, 0},
        {92233720368547758.07, std::nullopt}, {1e300, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(MobrelCents::fromAmount(c.amount), c.cents);
    }
}

// A product is taken in decimal and rounded once: 10.00 x 0.0825 is 82.5 cents.
TEST(MobrelCentsTest, FromProduct_Table_RoundsOnce) {
    EXPECT_EQ(MobrelCents::fromProduct(10.0, 0.0825), 82);
    EXPECT_EQ(MobrelCents::fromProduct(10.0, 0.0835), 84);
    EXPECT_EQ(MobrelCents::fromProduct(19.99, 1.0), 1999);
    EXPECT_EQ(MobrelCents::fromProduct(1e200, 1e200), std::nullopt);
    EXPECT_EQ(MobrelCents::fromProduct(1.0, std::numeric_limits<double>::infinity()), std::nullopt);
}

}  // namespace
}  // namespace mobrel
