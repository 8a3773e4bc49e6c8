/*
 * Converts between bytes and Base64 by regrouping bits: three bytes are 24 bits, or four
 * characters of 6 bits. Decoding collects characters in an accumulator and writes bytes at each
 * fourth one; encoding walks the data three bytes at a time.
 */
#include "Trovix/Core/Categories/NSDataHelper.h"

namespace trovix {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

platform::Bytes NSDataHelper::dataWithBase64EncodedString(std::string_view text) {
    platform::Bytes out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;  // sextets collected, most significant first
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const int value = sextet(c);
        if (value < 0) continue;
        // Only alphabet characters reach this point, so a line break inside a group doesn't
        // disturb it. TWFu fills 24 bits and gives 4D 61 6E.
        group = (group << 6) | static_cast<unsigned>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits and three hold 18; the shifts drop the 4 or 2 spare low bits.
    // TQ== collects 1232, and 1232 >> 4 is 4D.
    if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return out;
}

std::string NSDataHelper::base64EncodingWithLineLength(const platform::Bytes& data, std::size_t lineLength) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4 + (lineLength ? data.size() / lineLength + 1 : 0));
    std::size_t onLine = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t remaining = data.size() - i;
        const unsigned b0 = data[i];
        const unsigned b1 = remaining > 1 ? data[i + 1] : 0;
        const unsigned b2 = remaining > 2 ? data[i + 2] : 0;
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        // Missing bytes were read as 0 above, and "=" stands where no data bits remain: a lone 4D
        // gives TQ==.
        out += remaining > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
        out += remaining > 2 ? kAlphabet[b2 & 0x3F] : '=';
        onLine += 4;
        // Lines break only between groups, so a lineLength of 6 gives lines of 8 characters.
        if (lineLength > 0 && onLine >= lineLength) {
            out += '\n';
            onLine = 0;
        }
    }
    return out;
}

}  // namespace trovix
