// Byte buffers and the one pair of hex helpers used at every edge where bytes
// become text. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// The value of one hex digit (either case); -1 for any other character.
int hexDigitValue(char c);

// Upper-case hex, two digits per byte ("%02X").
std::string hexFromBytes(const std::uint8_t* data, std::size_t length);
inline std::string hexFromBytes(const Bytes& bytes) { return hexFromBytes(bytes.data(), bytes.size()); }
// The same digits appended to `out`, for text built from several pieces.
void appendHex(std::string& out, const std::uint8_t* data, std::size_t length);
inline void appendHex(std::string& out, const Bytes& bytes) { appendHex(out, bytes.data(), bytes.size()); }

// Reads pairs of hex digits (either case). Blanks are skipped; an odd count of
// digits reads the first digit alone as one byte ("1A2" -> 01 A2). Returns
// false (and leaves `out` empty) on any other character.
bool bytesFromHex(std::string_view text, Bytes& out);
// Convenience form: an empty buffer for text that is not hex.
Bytes bytesFromHex(std::string_view text);

}  // namespace platform
