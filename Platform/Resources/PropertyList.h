// XML property lists read into and written from platform::Value. Pure
// functions; any thread.
//
// Element      Value kind
// <dict>       Dictionary (<key> then one value, repeated; a repeated key keeps the last value)
// <array>      Array
// <string>     Text (every character kept, blanks included)
// <integer>    Signed; a positive number beyond the signed 64-bit range reads as Unsigned
// <real>       Double ("nan", "inf", "+inf", "-inf" accepted)
// <true/> <false/>  Bool
// <date>       Date, "yyyy-MM-ddTHH:mm:ssZ" in UTC; written with a fraction
//              (".517Z") only when the date has one, and read with or without
// <data>       Bytes, base64 (blanks and line breaks ignored)
//
// Reading checks the whole document: a root <plist> holding one value, known
// elements only, a value after every <key>, well-formed numbers, dates and
// base64, nesting at most 256 deep, and texts in valid UTF-8 (a document in
// UTF-8 must be valid UTF-8 throughout). Anything else fails with a clear error
// text; nothing is half read. Document type declarations are skipped and
// never fetched. Binary property lists are not read.
//
// Writing refuses null and object references (PropertyListError): they have
// no form in a property list. Unsigned integers are written as <integer>.
#pragma once

#include "Platform/Records/Value.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A caller handed a value that a property list cannot hold.
class PropertyListError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class PropertyList {
public:
    static std::optional<Value> parse(std::string_view xml, std::string* error = nullptr);
    static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);

    // The document as UTF-8 XML text. Throws PropertyListError.
    static std::string serialize(const Value& root);
    // Writes the document atomically (a temporary file in the same directory,
    // then a rename) with mode 0600. Throws PropertyListError for values that
    // cannot be written; returns false with `error` set when the file cannot.
    static bool writeFile(const std::string& path, const Value& root, std::string* error = nullptr);
};

}  // namespace platform
