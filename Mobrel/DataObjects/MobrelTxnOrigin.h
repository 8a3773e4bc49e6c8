// Where a transaction came from; the numbers start at 1. Written as its integer raw
// value; `fromRawValue` builds it from a number (nothing for a number of no
// case). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelTxnOrigin {
public:
    enum Case : std::int64_t {
        creditCardTerminal = 1,
        eCommerceSystem = 2,
        mailOrderOrTelephoneOrder = 3,
        applePay = 4,
        txn3DSecureAuthorized = 5,
        txn3DSecure = 6,
        recurringTxnOnCard = 7,
        corvel = 8,
    };

    constexpr MobrelTxnOrigin(Case value) : value_(value) {}
    static constexpr std::optional<MobrelTxnOrigin> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 1 || rawValue > 8) return std::nullopt;
        return MobrelTxnOrigin(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelTxnOrigin> {
    std::size_t operator()(mobrel::MobrelTxnOrigin value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
