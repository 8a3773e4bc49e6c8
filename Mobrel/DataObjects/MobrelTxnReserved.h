// The reserve handling of a transaction. Written as its integer raw
// value; `fromRawValue` builds it from a number (nothing for a number of no
// case). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelTxnReserved {
public:
    enum Case : std::int64_t {
        notReserved = 0,
        blockCapture = 1,
        manualOverride = 2,
        moveIntoReserve = 3,
    };

    constexpr MobrelTxnReserved(Case value) : value_(value) {}
    static constexpr std::optional<MobrelTxnReserved> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 0 || rawValue > 3) return std::nullopt;
        return MobrelTxnReserved(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelTxnReserved> {
    std::size_t operator()(mobrel::MobrelTxnReserved value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
