// The state of a bank account. Read as its integer raw value (the account
// writes the number); `fromRawValue` builds it from a number (nothing for a
// number outside 0 to 4). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelAccountStatus {
public:
    enum Case : std::int64_t { notReady = 0, ready = 1, challenged = 2, verified = 3, manual = 4 };

    constexpr MobrelAccountStatus(Case value) : value_(value) {}
    static constexpr std::optional<MobrelAccountStatus> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 0 || rawValue > 4) return std::nullopt;
        return MobrelAccountStatus(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelAccountStatus> {
    std::size_t operator()(mobrel::MobrelAccountStatus value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
