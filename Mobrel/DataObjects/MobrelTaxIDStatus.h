// The state of a merchant's tax number. Read and written as its
// integer raw value; `fromRawValue` builds it from a number (nothing for a
// number outside 0 to 2). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelTaxIDStatus {
public:
    enum Case : std::int64_t { pending = 0, valid = 1, invalid = 2 };

    constexpr MobrelTaxIDStatus(Case value) : value_(value) {}
    static constexpr std::optional<MobrelTaxIDStatus> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 0 || rawValue > 2) return std::nullopt;
        return MobrelTaxIDStatus(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelTaxIDStatus> {
    std::size_t operator()(mobrel::MobrelTaxIDStatus value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
