// The state of a transaction at the platform. Written as its integer raw
// value; `fromRawValue` builds it from a number (nothing for a number of no
// case). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelTxnStatus {
public:
    enum Case : std::int64_t {
        pending = 0,
        approved = 1,
        failed = 2,
        captured = 3,
        settled = 4,
        returned = 5,
    };

    constexpr MobrelTxnStatus(Case value) : value_(value) {}
    static constexpr std::optional<MobrelTxnStatus> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 0 || rawValue > 5) return std::nullopt;
        return MobrelTxnStatus(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelTxnStatus> {
    std::size_t operator()(mobrel::MobrelTxnStatus value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
