// A merchant's boarding state. Read and written as its
// integer raw value; `fromRawValue` builds it from a number (nothing for a
// number outside 0 to 4). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelMerchantStatus {
public:
    enum Case : std::int64_t { notReady = 0, ready = 1, boarded = 2, manual = 3, denied = 4 };

    constexpr MobrelMerchantStatus(Case value) : value_(value) {}
    static constexpr std::optional<MobrelMerchantStatus> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 0 || rawValue > 4) return std::nullopt;
        return MobrelMerchantStatus(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelMerchantStatus> {
    std::size_t operator()(mobrel::MobrelMerchantStatus value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
