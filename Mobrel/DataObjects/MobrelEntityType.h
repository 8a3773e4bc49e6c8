// The legal form of an entity's business. Read and written as its
// integer raw value; `fromRawValue` builds it from a number (nothing for a
// number outside 0 to 6). A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mobrel {

class MobrelEntityType {
public:
    enum Case : std::int64_t { soleProprietor = 0, corporation = 1, limitedLiabilityCompany = 2, partnership = 3, association = 4, nonProfitOrganization = 5, governmentOrganization = 6 };

    constexpr MobrelEntityType(Case value) : value_(value) {}
    static constexpr std::optional<MobrelEntityType> fromRawValue(std::int64_t rawValue) {
        if (rawValue < 0 || rawValue > 6) return std::nullopt;
        return MobrelEntityType(static_cast<Case>(rawValue));
    }

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelEntityType> {
    std::size_t operator()(mobrel::MobrelEntityType value) const noexcept { return std::hash<std::int64_t>{}(value.rawValue()); }
};
