// The kind of a transaction; there is no 6. Written as its integer raw
// value; `fromRawValue` builds it from a number (nothing for a number of no
// case). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelTxnType {
public:
    enum Case : std::int64_t {
        saleTransaction = 1,
        authTransaction = 2,
        captureTransaction = 3,
        reverseAuthorization = 4,
        refundTransaction = 5,
        echeckSaleTransaction = 7,
        eCheckRefundTransaction = 8,
        echeckPreSaleTransaction = 9,
        echeckPreRefundTransaction = 10,
        echeckRedepositTransaction = 11,
        echeckAccountVerificationTransaction = 12,
    };

    constexpr MobrelTxnType(Case value) : value_(value) {}
    static constexpr std::optional<MobrelTxnType> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 1 || rawValue > 12 || rawValue == 6) return std::nullopt;
        return MobrelTxnType(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelTxnType> {
    std::size_t operator()(mobrel::MobrelTxnType value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
