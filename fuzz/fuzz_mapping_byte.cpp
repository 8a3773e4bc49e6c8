// Feeds arbitrary bytes to the mapping-byte decoder, against a parameter list
// taken from the input's first bytes (lengths -1 to 14), and builds a payload
// from the rest as items.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_MappingByteFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace trovix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t listLength = std::min<std::size_t>(data[0] % 48, size - 1);
    platform::Array list;
    for (std::size_t i = 0; i < listLength; ++i)
        list.push_back(platform::Value(platform::Dictionary{{"p" + std::to_string(i), int(data[1 + i] % 16) - 1}}));
    const platform::Bytes payload(data + 1 + listLength, data + size);
    CH3_MappingByteFormat::decodeMappingByteCommandFormat(payload, list, [](const std::string&) {});

    platform::Array items;
    for (std::size_t at = 0; at < payload.size(); at += 3)
        items.push_back(platform::Value(platform::Bytes(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                                        payload.begin() + static_cast<std::ptrdiff_t>(
                                                                              std::min(payload.size(), at + 2)))));
    CH3_MappingByteFormat::buildMappingByteCommandFormat(items, size % 2 == 0);
    return 0;
}
