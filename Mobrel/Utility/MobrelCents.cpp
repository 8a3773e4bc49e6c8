/*
 * Both entry points refuse doubles that are not finite, convert the rest to decimals and pass them
 * to `wholeCents`, which scales by 100, rounds, and reads the integer back from the decimal's
 * text.
 */
#include "Mobrel/Utility/MobrelCents.h"

#include "Platform/Records/Decimal.h"

#include <charconv>
#include <cmath>
#include <string>

namespace mobrel {
namespace {

constexpr platform::DecimalHandler kExact(platform::DecimalRoundingMode::Bankers, platform::DecimalHandler::kNoScale,
                                          false, false, false, false);
constexpr platform::DecimalHandler kCents(platform::DecimalRoundingMode::Bankers, 0, false, false, false, false);

std::optional<std::int64_t> wholeCents(const platform::Decimal& units) {
    if (units.isNaN()) return std::nullopt;
    // The only rounding step. Ties go to the even cent: 0.125 is 12.5 cents and gives 12, 0.375 is
    // 37.5 and gives 38.
    const platform::Decimal cents = units.multiply(platform::Decimal(100), kExact).round(kCents);
    if (cents.isNaN()) return std::nullopt;
    const std::string text = cents.toString();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so an overflowing or partly read number gives nothing
    // rather than a wrong amount.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int64_t> MobrelCents::fromAmount(double amount) {
    if (!std::isfinite(amount)) return std::nullopt;
    return wholeCents(platform::Decimal::fromDouble(amount));
}

std::optional<std::int64_t> MobrelCents::fromProduct(double amount, double factor) {
    if (!std::isfinite(amount) || !std::isfinite(factor)) return std::nullopt;
    return wholeCents(platform::Decimal::fromDouble(amount).multiply(platform::Decimal::fromDouble(factor), kExact));
}

}  // namespace mobrel
