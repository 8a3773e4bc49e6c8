// The card brands a keyed sale can name, with their fixed numbers. Built
// from a number with `fromRawValue` (nothing for numbers outside 1 to 5).
// Not read from or written to JSON. A plain value; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelCCType {
public:
    enum Case : int { AmericanExpress = 1, Visa = 2, MasterCard = 3, DinersClub = 4, Discover = 5 };

    constexpr MobrelCCType(Case value) : value_(value) {}
    static constexpr std::optional<MobrelCCType> fromRawValue(int rawValue) {
        if (rawValue < AmericanExpress || rawValue > Discover) return std::nullopt;
        return MobrelCCType(static_cast<Case>(rawValue));
    }

    constexpr int rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelCCType> {
    std::size_t operator()(mobrel::MobrelCCType type) const noexcept { return std::hash<int>{}(type.rawValue()); }
};
