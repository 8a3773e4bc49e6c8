// Tag byte rules of BER-TLV as the EMV decoder uses them, and the names of
// the EMV data objects it knows (136 tags). Class operations only; any
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace trovix {

class SGTag {
public:
    static bool isValid(std::uint8_t b) { return b != 0; }
    static unsigned getEncoding(std::uint8_t b) { return b & 0x20u; }
    static bool isConstructed(std::uint8_t b) { return getEncoding(b) == 0x20u; }
    static bool isMultiByte(std::uint8_t b) { return (b & 0x1Fu) == 0x1Fu; }
    static bool isLast(std::uint8_t b) { return b < 0x80; }
    // The name of an upper-case tag text ("9F26"); "" for a tag not known.
    static std::string getName(const std::string& tag);
    // The number of names known.
    static std::size_t nameCount();
};

}  // namespace trovix
