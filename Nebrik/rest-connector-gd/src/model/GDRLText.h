// Text helpers of the wire classes that walk a text character by character.
// A character is one UTF-8 code point; a byte that does not start a
// well-formed sequence counts as a character of its own, so no walk reads
// past the text's end or splits a sequence.
#pragma once

#include <string>
#include <vector>

namespace trovix {

class GDRLText {
public:
    // The text cut into its characters, in order.
    static std::vector<std::string> characters(const std::string& text);
};

}  // namespace trovix
