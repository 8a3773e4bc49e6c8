// How a payment is made: five card brands (numbered as the card brands of
// `MobrelCCType`) and four kinds of bank account; there is no 6 or 7. Read
// and written as its integer raw value; `fromRawValue` builds it from a
// number (nothing for a number of no case). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelPaymentMethod {
public:
    enum Case : std::int64_t {
        AmericanExpress = 1,
        Visa = 2,
        MasterCard = 3,
        DinersClub = 4,
        Discover = 5,
        CheckingAccount = 8,
        SavingsAccount = 9,
        CorporateCheckingAccount = 10,
        CorporateSavingsAccount = 11,
    };

    constexpr MobrelPaymentMethod(Case value) : value_(value) {}
    static constexpr std::optional<MobrelPaymentMethod> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 1 || rawValue > 11 || rawValue == 6 || rawValue == 7) return std::nullopt;
        return MobrelPaymentMethod(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelPaymentMethod> {
    std::size_t operator()(mobrel::MobrelPaymentMethod value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
