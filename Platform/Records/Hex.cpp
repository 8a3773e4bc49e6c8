#include "Platform/Records/Hex.h"

#include <cstring>

namespace platform {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {
// The two upper-case digits of every byte value, so that one byte is one copy.
struct HexPairs {
    char digits[256][2];
    constexpr HexPairs() : digits{} {
        constexpr char kDigits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            digits[b][0] = kDigits[b >> 4];
            digits[b][1] = kDigits[b & 0x0F];
        }
    }
};
constexpr HexPairs kHexPairs;
}  // namespace

void appendHex(std::string& out, const std::uint8_t* data, std::size_t length) {
    const std::size_t at = out.size();
    out.resize(at + length * 2);
    // Written through a local pointer: stores through the string's own
    // operator[] would make the compiler reload its buffer after every char.
    char* p = out.data() + at;
    for (std::size_t i = 0; i < length; ++i, p += 2) std::memcpy(p, kHexPairs.digits[data[i]], 2);
}

std::string hexFromBytes(const std::uint8_t* data, std::size_t length) {
    std::string out;
    appendHex(out, data, length);
    return out;
}

bool bytesFromHex(std::string_view text, Bytes& out) {
    out.clear();
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (hexDigitValue(c) < 0) return false;
        digits.push_back(c);
    }
    std::size_t i = 0;
    out.reserve(digits.size() / 2 + 1);
    if (digits.size() % 2 == 1) {
        out.push_back(static_cast<std::uint8_t>(hexDigitValue(digits[0])));
        i = 1;
    }
    for (; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>((hexDigitValue(digits[i]) << 4) | hexDigitValue(digits[i + 1])));
    }
    return true;
}

Bytes bytesFromHex(std::string_view text) {
    Bytes out;
    if (!bytesFromHex(text, out)) out.clear();
    return out;
}

}  // namespace platform
