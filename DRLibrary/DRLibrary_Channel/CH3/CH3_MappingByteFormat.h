// CH3_MappingByteFormat: the mapping-byte payload of some legacy reader
// commands. A bit map says which of a fixed, ordered list of parameters are
// present; only those follow, in list order.
//
// Built for the reader:  10, ReqAck|NumOfMap, Map 0, Map 1..4 (each only when
// not zero), the present items' bytes. Item i owns bit 7 - (i mod 8) of map
// byte i div 8; items from 40 on have no bit but their bytes still follow.
//
// Decoded from the reader: ReqAck|NumOfMap (low nibble: map bytes, at most 5
// read; high nibble not zero: an acknowledgement is asked for), the map
// bytes, then each present parameter of its fixed length, or of the length
// given by the byte before it (length -1).
//
// The decoder never reads past its input; a value that would end beyond it
// is reported on the log sink and decoding goes on with the next map byte.
// Pure functions; any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace trovix {

class CH3_MappingByteFormat {
public:
    using LogSink = std::function<void(const std::string&)>;

    static constexpr std::uint8_t kVol = 0x10;
    static constexpr std::uint8_t kRequireAckFlag = 0x10;
    static constexpr int kMaxMapBytes = 5;
    static constexpr const char* kIsRequireAck = "isRequireAck";

    // `items`: bytes (taken as they are) or hex text; other kinds of value,
    // and empty items, are absent.
    static platform::Bytes buildMappingByteCommandFormat(const platform::Array& items, bool isRequireAck);

    // `dataKeyAndLengthArray`: one-entry dictionaries {name: length}, length
    // -1 for a value preceded by its length byte. Answers {"isRequireAck",
    // name: hex text, ...}, or nothing for a payload shorter than 2 bytes.
    static std::optional<platform::Dictionary> decodeMappingByteCommandFormat(
        const platform::Bytes& data, const platform::Array& dataKeyAndLengthArray, const LogSink& log = {});
};

}  // namespace trovix
