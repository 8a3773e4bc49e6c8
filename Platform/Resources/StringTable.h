// String tables: the user texts that ship with a bundle, one table per file
// "<table>.strings". Pure functions; any thread.
//
// File format (UTF-8; a leading byte order mark is skipped):
//
//   /* A block comment, may span lines. */
//   // A line comment.
//   "commonerrormessage_timeout" = "The operation timed out.";
//   "greeting" = "Line one\nLine \"two\"";
//
// Each entry is a quoted key, "=", a quoted value and ";". Blanks, line
// breaks and comments may stand between any two of these. Inside quotes every
// byte stands for itself (line breaks included) except the escapes
//   \"  \'  \\  \n  \t  \r  \0   and   \uXXXX or \UXXXX
// (four hex digits, a UTF-16 code unit written out as UTF-8; a high and a low
// surrogate in a row make one character). A key that appears twice keeps its
// last value. Anything else (a missing ";", an unknown escape, an unclosed
// quote or comment, a lone surrogate, bytes that are not UTF-8) makes the whole file unreadable: the
// caller gets an error text and no entries.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class StringTable {
public:
    using Entries = std::map<std::string, std::string>;

    static std::optional<Entries> parse(std::string_view text, std::string* error = nullptr);
    static std::optional<Entries> readFile(const std::string& path, std::string* error = nullptr);
};

}  // namespace platform
