/*
 * Walks the input one code point at a time, decoding strictly and appending either the original
 * bytes or an escape. The decoder's zero length is the only sign of malformed input, and the loop
 * then moves on by a single byte, so it always advances.
 */
#include "Platform/WebView/JavaScriptStringLiteral.h"

#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point;
// 0 when the bytes there are not one.
std::size_t decode(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads C0 and C1 are excluded since they could only encode values below 0x80. Example: E2
        // 82 AC starts as 0x2, becomes 0x82, then 0x20AC, which is above the three-byte minimum of
        // 0x800.
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Refuses overlong forms (E0 80 AF would give 0x2F, a slash), surrogates, and values past the
    // Unicode range such as F4 90 80 80.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Holds four hex digits, so code points must not exceed 0xFFFF; the largest passed here is 0xFFFD.
// Six characters and the terminator fit the buffer.
void appendEscape(std::string& out, std::uint32_t codePoint) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(codePoint));
    out += buffer;
}

}  // namespace

std::string javaScriptStringLiteralContent(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 4);
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = decode(utf8, at, codePoint);
        // Example: E2 82 followed by 'A' yields two replacements and then the 'A', which is not
        // swallowed.
        if (length == 0) {
            appendEscape(out, 0xFFFD);
            ++at;
            continue;
        }
        switch (codePoint) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (codePoint < 0x20 || codePoint == 0x7F || codePoint == 0x2028 || codePoint == 0x2029)
                appendEscape(out, codePoint);
            else
                out.append(utf8.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace platform
