// Feeds arbitrary bytes to the string-table reader, as a damaged bundle would
// hold them. A refusal must say why; every text of a table that reads is
// valid UTF-8.
#include "Platform/Records/Utf8.h"
#include "Platform/Resources/StringTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto entries = platform::StringTable::parse(text, &error);
    if (!entries) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    for (const auto& [key, value] : *entries)
        if (!platform::isValidUtf8(key) || !platform::isValidUtf8(value)) __builtin_trap();
    return 0;
}
