// One SQLite cell or bound parameter: NULL, a 64-bit integer, a double, text
// or a blob, kept apart as SQLite keeps them. Plain value type.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <string>
#include <variant>

namespace platform {

using SQLiteValue = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

}  // namespace platform
