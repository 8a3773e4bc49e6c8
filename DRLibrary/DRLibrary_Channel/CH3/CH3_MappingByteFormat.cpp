#include "DRLibrary/DRLibrary_Channel/CH3/CH3_MappingByteFormat.h"

#include <algorithm>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// The bytes of one item, or nothing when it is absent.
std::optional<Bytes> itemBytes(const Value& item) {
    Bytes bytes;
    if (const Bytes* b = item.ifBytes()) {
        bytes = *b;
    } else if (const std::string* text = item.ifText()) {
        bytes = platform::bytesFromHex(*text);
    } else {
        return std::nullopt;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

Bytes CH3_MappingByteFormat::buildMappingByteCommandFormat(const platform::Array& items, bool isRequireAck) {
    // The count shares its byte with the acknowledgement flag, and the format
    // has five map bytes at most: more than 40 items still count as five.
    const std::size_t mapCount =
        std::clamp<std::size_t>((items.size() + 7) / 8, 1, static_cast<std::size_t>(kMaxMapBytes));
    std::uint8_t maps[kMaxMapBytes] = {};
    Bytes data;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto bytes = itemBytes(items[i]);
        if (!bytes) continue;
        if (i < 8 * static_cast<std::size_t>(kMaxMapBytes))
            maps[i / 8] = static_cast<std::uint8_t>(maps[i / 8] | (0x80 >> (i % 8)));
        data.insert(data.end(), bytes->begin(), bytes->end());
    }
    Bytes out{kVol, static_cast<std::uint8_t>(mapCount | (isRequireAck ? kRequireAckFlag : 0))};
    out.push_back(maps[0]);
    // A zero map byte after the first is left out, though the count counts it.
    for (int m = 1; m < kMaxMapBytes; ++m)
        if (maps[m] != 0) out.push_back(maps[m]);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::optional<Dictionary> CH3_MappingByteFormat::decodeMappingByteCommandFormat(const Bytes& data,
                                                                                 const platform::Array& entries,
                                                                                 const LogSink& log) {
    if (data.size() < 2) return std::nullopt;
    Dictionary out;
    out.set(kIsRequireAck, (data[0] & 0xF0) != 0);
    const std::size_t wanted = std::min<std::size_t>(data[0] & 0x0F, kMaxMapBytes);
    const std::size_t mapCount = std::min(wanted, data.size() - 1);
    std::size_t at = 1 + mapCount;  // the data starts after the map bytes
    for (std::size_t m = 0; m < mapCount; ++m) {
        const std::uint8_t map = data[1 + m];
        for (int bit = 7; bit >= 0; --bit) {
            // One list entry per bit, set or clear.
            const std::size_t index = m * 8 + static_cast<std::size_t>(7 - bit);
            if (index >= entries.size()) return out;
            if ((map & (1u << bit)) == 0) continue;
            const Dictionary* entry = entries[index].ifDictionary();
            if (!entry || entry->empty()) continue;
            const std::string& name = entry->begin()->first;
            const long long declared = entry->signedInteger(name).valueOr(0);
            std::size_t length = 0;
            bool fits = true;
            if (declared == -1) {
                fits = at < data.size();
                if (fits) length = data[at++];
            } else {
                fits = declared >= 0;
                if (fits) length = static_cast<std::size_t>(declared);
            }
            fits = fits && length <= data.size() - at;
            if (!fits) {
                // "%d%d": the map byte and the bit.
                if (log) log("Error - " + std::to_string(m) + std::to_string(bit) + " invalid length");
                break;  // go on with the next map byte
            }
            out.set(name, platform::hexFromBytes(data.data() + at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace trovix
