// Text placed inside a JavaScript string literal ('...' or "...") of a script
// a web view runs: `javaScriptStringLiteralContent` escapes it so that every
// character arrives as itself and none can end the literal or change the
// script around it. Backslash and both quotes get a backslash; line feed,
// carriage return and tab become \n, \r, \t; the other control characters
// (U+0000..U+001F, U+007F) and the line and paragraph separators (U+2028,
// U+2029, which end a literal in older engines) become \uXXXX. Bytes that are
// not well-formed UTF-8 become \uFFFD, one per byte. Everything else stays as
// it is. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string javaScriptStringLiteralContent(std::string_view utf8);

}  // namespace platform
