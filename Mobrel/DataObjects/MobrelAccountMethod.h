// The kind of a bank account, numbered from 8 as the bank-account payment
// methods are. Read and written as its integer raw value; `fromRawValue`
// builds it from a number (nothing for a number outside 8 to 11). A plain
// value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelAccountMethod {
public:
    enum Case : std::int64_t {
        checkingAccount = 8,
        savingsAccount = 9,
        corporateCheckingAccount = 10,
        corporateSavingsAccount = 11,
    };

    constexpr MobrelAccountMethod(Case value) : value_(value) {}
    static constexpr std::optional<MobrelAccountMethod> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 8 || rawValue > 11) return std::nullopt;
        return MobrelAccountMethod(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelAccountMethod> {
    std::size_t operator()(mobrel::MobrelAccountMethod value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
