#pragma once

// The reference CRC-8 of the bench programs (polynomial 07, initial 00, not
// reflected), with its table built here, independent of the driver's.

#include <array>
#include <cstddef>
#include <cstdint>

namespace bench {

inline std::uint8_t referenceCrc8(const std::uint8_t* p, std::size_t n) {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k) c = (c & 0x80) ? ((c << 1) ^ 0x07) : (c << 1);
            t[i] = static_cast<std::uint8_t>(c);
        }
        return t;
    }();
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = table[crc ^ p[i]];
    return crc;
}

}  // namespace bench
