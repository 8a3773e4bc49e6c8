// Base64 text for byte data (standard alphabet A-Z, a-z, 0-9, "+", "/", with
// "=" padding), as the local store's string encryption keeps its data.
// Static members only; no state; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace trovix {

class NSDataHelper {
public:
    // The bytes of a Base64 text. Characters outside the alphabet (line
    // breaks, blanks, anything else) are skipped; "=" ends the data; a last
    // group of two or three characters gives one or two bytes, a lone last
    // character nothing. An empty text gives empty data.
    static platform::Bytes dataWithBase64EncodedString(std::string_view text);
    static platform::Bytes initWithBase64EncodedString(std::string_view text) {
        return dataWithBase64EncodedString(text);
    }

    // The bytes as Base64 with "=" padding. With a line length n above 0, a
    // line feed follows each four-character group after which n or more
    // characters stand on the line (so also after the last group); with 0,
    // one line.
    static std::string base64EncodingWithLineLength(const platform::Bytes& data, std::size_t lineLength);
};

}  // namespace trovix
