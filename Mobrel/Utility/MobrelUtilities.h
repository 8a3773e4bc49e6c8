// Small helpers of the platform client: merging header maps and making JSON
// readable for console diagnostics. Class operations only; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <map>
#include <string>
#include <string_view>

namespace mobrel {

class MobrelUtilities {
public:
    using StringMap = std::map<std::string, std::string>;

    // Stores every entry of `second` into `first` (names compared exactly,
    // letter case included), replacing equal keys; answers `first`.
    static StringMap& concatDictionaries(StringMap& first, const StringMap& second);

    // The JSON in `data` written back one member per line, indented. Bytes
    // that are not JSON give the empty text. For console diagnostics only.
    static std::string prettyPrintJSON(const platform::Bytes& data);

    // Whether a request URL forms, checked before anything is sent (the
    // generic URL syntax): a scheme, "//", a host that is not empty (a name
    // of letters, digits, "-", ".", "_", "~", "%" escapes and the
    // sub-delimiters, or a bracketed IP literal) with an optional port of
    // digits, a path of the same characters and ":", "@" and "/", and an
    // optional query that may also hold "?", "[" and "]". A blank, a control
    // character, a byte outside ASCII, a "%" without two hex digits or a "#"
    // (request URLs carry no fragment) anywhere fails the check.
    static bool isValidRequestURL(std::string_view url);

    MobrelUtilities() = delete;
};

}  // namespace mobrel
