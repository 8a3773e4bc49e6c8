// Input helpers of the key, encryption and chip-card commands of
// EmvDevice3_MainController (_Keys.cpp, _ChipCommands.cpp): strict hex, blank
// removal, packing of a request's record, and the wiping of what one call
// held in the clear. Internal to the protocol controller; pure functions,
// any thread.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace trovix::keyinput {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using Utility = EmvDevice3_InjectMasterKeyUtility;

inline constexpr const char* kFormat = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: ";
inline constexpr const char* kInput = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: ";
inline constexpr const char* kShortFormat = "ErrorType_InvalidInput_InvalidDataFormat: ";

// Clears secrets held by one call when it returns, whichever way it returns.
struct WipeOnExit {
    std::vector<std::string*> texts;
    std::vector<Bytes*> buffers;
    std::vector<Dictionary*> records = {};
    ~WipeOnExit() {
        for (std::string* t : texts) Utility::wipe(*t);
        for (Bytes* b : buffers) Utility::wipe(*b);
        for (Dictionary* d : records) Utility::wipe(*d);
    }
};

inline std::string withoutBlanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' ||
                                                                             c == '\n'; }),
               text.end());
    return text;
}

inline bool isDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An even number of hex digits and nothing else; the bytes in `out`.
inline bool strictHex(const std::string& text, Bytes& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return platform::hexDigitValue(c) >= 0; })) return false;
    return platform::bytesFromHex(text, out);
}

inline bool isStrictHex(const std::string& text) {
    Bytes scratch;
    const bool ok = strictHex(text, scratch);
    Utility::wipe(scratch);
    return ok;
}

// The record a request packs under kEmvDevice3_Wrapper_DictData (empty when
// the request carried none).
inline Dictionary packed(const Value& input) {
    const Dictionary* d = input.ifDictionary();
    return Dictionary{{kEmvDevice3_Wrapper_DictData, d ? *d : Dictionary{}}};
}

// One copy, which the caller may wipe.
inline Dictionary unpacked(const std::optional<Dictionary>& input) {
    const Value* v = input ? input->get(kEmvDevice3_Wrapper_DictData) : nullptr;
    const Dictionary* d = v ? v->ifDictionary() : nullptr;
    return d ? *d : Dictionary{};
}

// A number as its fewest big-endian bytes (at least one).
inline Bytes minimalBigEndian(std::uint64_t n) {
    Bytes out;
    do {
        out.insert(out.begin(), static_cast<std::uint8_t>(n & 0xFF));
        n >>= 8;
    } while (n != 0);
    return out;
}

// A number taken as one unsigned byte.
inline std::uint8_t byteOf(double n) { return static_cast<std::uint8_t>(static_cast<long long>(n)); }

inline std::string hexByte(unsigned value) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

}  // namespace trovix::keyinput
