// Checks that bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF). Pure function; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

bool isValidUtf8(const std::uint8_t* data, std::size_t length);
inline bool isValidUtf8(std::string_view text) {
    return isValidUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace platform
