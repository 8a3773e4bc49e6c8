// Percent-encoding of URL parts (RFC 3986): every byte outside the
// unreserved set (A-Z a-z 0-9 - . _ ~) becomes "%" and two upper-case hex
// digits, so "&", "=", "#", "?", "/" and "+" in a value can never add or
// change a parameter or a path segment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string percentEncodeQueryComponent(std::string_view text);
std::string percentEncodePathSegment(std::string_view text);
// Decodes "%XY" (either case); nothing for a "%" not followed by two hex
// digits. Other characters ("+" included) stay as they are.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace platform
