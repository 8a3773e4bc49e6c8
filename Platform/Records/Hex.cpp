#include "Platform/Records/Hex.h"

namespace platform {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hexFromBytes(const std::uint8_t* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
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
