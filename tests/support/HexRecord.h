// One record of an Intel HEX file laid out by hand for the update-by-hex
// tests and benchmark: ":", count, address, type, data, checksum, no line end.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string hexRecord(std::uint8_t type, std::uint16_t address, const platform::Bytes& data) {
    platform::Bytes body{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                         static_cast<std::uint8_t>(address), type};
    body.insert(body.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (auto b : body) sum = static_cast<std::uint8_t>(sum + b);
    body.push_back(static_cast<std::uint8_t>(0x100 - sum));
    return ":" + platform::hexFromBytes(body);
}

}  // namespace testsupport
