/*
 * Escapes text for URLs byte by byte and reverses it. Both encoders share one strict routine, so a
 * slash becomes %2F even in a path segment.
 */
#include "Platform/Records/PercentEncoding.h"

#include "Platform/Records/Hex.h"

namespace platform {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string encodeStrict(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, byte 0xE9 would be negative and c >> 4 would index before the
        // table; unsigned gives 14, "E".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string percentEncodeQueryComponent(std::string_view text) { return encodeStrict(text); }

std::string percentEncodePathSegment(std::string_view text) { return encodeStrict(text); }

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" stops here (2 >= 2), "%41" goes on (2 < 3).
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexDigitValue(text[i + 1]);
        const int lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Decoded output is not scanned again, so "%2541" gives "%41", not "A".
        i += 2;
    }
    return out;
}

}  // namespace platform
