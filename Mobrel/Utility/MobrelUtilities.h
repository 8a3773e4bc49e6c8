// Small helpers of the platform client: merging header maps and making JSON
// readable for console diagnostics. Class operations only; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <map>
#include <string>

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

    MobrelUtilities() = delete;
};

}  // namespace mobrel
