// The period of a recurring-payment plan. Read and written as its integer raw
// value; `fromRawValue` builds it from a number (nothing for a number outside
// 1 to 4). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelPlanSchedule {
public:
    enum Case : std::int64_t { daily = 1, weekly = 2, monthly = 3, annually = 4 };

    constexpr MobrelPlanSchedule(Case value) : value_(value) {}
    static constexpr std::optional<MobrelPlanSchedule> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 1 || rawValue > 4) return std::nullopt;
        return MobrelPlanSchedule(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelPlanSchedule> {
    std::size_t operator()(mobrel::MobrelPlanSchedule value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
