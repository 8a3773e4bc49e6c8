// Amounts in currency units (doubles) to whole cents, as the platform takes
// them. A double becomes the decimal of its shortest text (19.99 is exactly
// 19.99, not 19.98999...), and the product is rounded once, half to even,
// to a whole number of cents, so the reader and the platform agree on the
// same amount. Not finite, or beyond the signed 64-bit range: nothing.
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace mobrel {

class MobrelCents {
public:
    // amount x 100.
    static std::optional<std::int64_t> fromAmount(double amount);
    // amount x factor x 100, multiplied in decimal and rounded once.
    static std::optional<std::int64_t> fromProduct(double amount, double factor);

    MobrelCents() = delete;
};

}  // namespace mobrel
