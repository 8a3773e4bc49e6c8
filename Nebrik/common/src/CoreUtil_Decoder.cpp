// The BER-TLV decoder of EMV data objects. The input comes from outside
// (reader or gateway data): every read is checked against the end of the
// list, lengths are compared without adding to a position, and nesting is
// bounded.
#include "Nebrik/common/src/CoreUtil.h"

#include "Nebrik/common/src/SGLength.h"
#include "Nebrik/common/src/SGTag.h"
#include "Platform/Logging/Log.h"

#include <limits>

namespace trovix {

// An odd digit count is refused with no result, while an empty text gives an empty dictionary.
// Callers can thus tell bad input from an empty list.
std::optional<platform::Dictionary> CoreUtil::parseTLV(const std::string& hex) const {
    if (hex.size() % 2 != 0) {
        platform::logError("Invalid TLV", platform::LogSource::method("CoreUtil", "parseTLV:"));
        return std::nullopt;
    }
    platform::Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexToInt(hex.substr(i, 2)) & 0xFFu));
    }
    return decodeTlv(bytes);
}

// Reads up to the first character that isn't hex, so "1G" gives 1, and holds at the largest
// unsigned int instead of wrapping.
unsigned int CoreUtil::hexToInt(const std::string& hex) {
    unsigned long long value = 0;
    for (char c : hex) {
        const int digit = platform::hexDigitValue(c);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
        // The test inside the loop keeps value below 2^36 even after the multiplication, so the
        // accumulator can't overflow.
        if (value > std::numeric_limits<unsigned int>::max()) return std::numeric_limits<unsigned int>::max();
    }
    return static_cast<unsigned int>(value);
}

platform::Dictionary CoreUtil::decodeTlv(const platform::Bytes& bytes) {
    return decodeTlvAtDepth(bytes.data(), bytes.size(), 0);
}

// Decodes one list and calls itself for constructed values. 9F 02 01 05 becomes tag "9F02" with
// length 1 and value "05". A malformed item ends the list: the items before it are returned and
// the caller isn't told of the cut.
platform::Dictionary CoreUtil::decodeTlvAtDepth(const std::uint8_t* data, std::size_t size, int depth) {
    platform::Dictionary items;
    std::size_t position = 0;
    while (position < size) {
        const std::uint8_t first = data[position];
        // Zero bytes between items are padding and are stepped over one at a time.
        if (!SGTag::isValid(first)) {
            ++position;
            continue;
        }
        const bool constructed = SGTag::isConstructed(first);
        // Tags take one to three bytes. 9F 26 ends at its second byte, while in DF 81 01 the top
        // bit of 81 calls for a third.
        std::size_t tagLength = 1;
        if (SGTag::isMultiByte(first)) {
            if (position + 1 >= size) break;
            tagLength = 2;
            if (!SGTag::isLast(data[position + 1])) tagLength = 3;
        }
        // position is below size here, so the unsigned subtraction can't wrap.
        if (tagLength > size - position) break;
        const std::string tag = platform::hexFromBytes(data + position, tagLength);
        position += tagLength;

        if (position >= size) break;
        const std::uint8_t lengthByte = data[position++];
        if (!SGLength::isValid(lengthByte)) break;
        std::uint64_t length = lengthByte;
        if (SGLength::isMultiByte(lengthByte)) {
            // The validity test above leaves a count of one to four, so the length fits in 64
            // bits. 82 01 00 has a count of 2 and gives 256.
            const std::size_t count = SGLength::getLength(lengthByte);
            if (count > size - position) break;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data[position + i];
            position += count;
        }
        // Comparing with the bytes left, not with position plus length, avoids an overflow on a
        // huge length.
        if (position >= size || length > size - position) break;
        const auto valueLength = static_cast<std::size_t>(length);

        platform::Dictionary item;
        item.set("name", platform::Value(SGTag::getName(tag)));
        item.set("length", platform::Value(static_cast<std::int64_t>(length)));
        if (constructed) {
            // The outermost list has depth 0. An item that would nest too deep ends its own list,
            // while the enclosing lists keep what they have.
            if (depth + 1 >= kMaxTlvDepth) break;
            item.set("value", platform::Value(decodeTlvAtDepth(data + position, valueLength, depth + 1)));
        } else {
            item.set("value", platform::Value(platform::hexFromBytes(data + position, valueLength)));
        }
        items.set(tag, platform::Value(std::move(item)));
        position += valueLength;
    }
    return items;
}

}  // namespace trovix
