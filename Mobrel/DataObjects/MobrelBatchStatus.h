// The state of a settlement batch. Read and written as its integer raw
// value; `fromRawValue` builds it from a number (nothing for a number outside
// 0 to 3). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelBatchStatus {
public:
    enum Case : std::int64_t { open = 0, closed = 1, processing = 2, processed = 3 };

    constexpr MobrelBatchStatus(Case value) : value_(value) {}
    static constexpr std::optional<MobrelBatchStatus> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 0 || rawValue > 3) return std::nullopt;
        return MobrelBatchStatus(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelBatchStatus> {
    std::size_t operator()(mobrel::MobrelBatchStatus value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
