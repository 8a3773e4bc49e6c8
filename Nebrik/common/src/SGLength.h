// Length byte rules of BER-TLV as the EMV decoder uses them: short form
// 0x00 to 0x7F, long form 0x81 to 0x84 (one to four length bytes follow).
// Class operations only; any thread.
#pragma once

#include <cstdint>

namespace trovix {

class SGLength {
public:
    static bool isValid(std::uint8_t b) { return b < 0x80 || (b >= 0x81 && b <= 0x84); }
    static unsigned getLength(std::uint8_t b) { return b & 0x7Fu; }
    static bool isMultiByte(std::uint8_t b) { return (b & 0x80u) != 0; }
};

}  // namespace trovix
