/*
 * Parses, shortens and prints Bluetooth UUIDs. Text and raw bytes both pass through the same
 * shortening step, so a UUID on the Bluetooth base is stored in its shortest form however it was
 * given. Input of a wrong length or form raises no error and leaves the data as
 * default-constructed.
 */
#include "Platform/Bluetooth/BluetoothUUID.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// 0000xxxx-0000-1000-8000-00805F9B34FB: the base of the short UUIDs.
constexpr std::array<std::uint8_t, 12> kBaseTail{0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Bytes 4 to 15 must equal the base tail before a 16-byte UUID shrinks.
// 0000FFA0-0000-1000-8000-00805F9B34FB becomes FF A0, as does the four-byte 0000FFA0; 1234FFA0 on
// the same base keeps four bytes.
Bytes shortened(Bytes data) {
    if (data.size() == 16 && std::equal(kBaseTail.begin(), kBaseTail.end(), data.begin() + 4)) {
        if (data[0] == 0 && data[1] == 0) return Bytes{data[2], data[3]};
        return Bytes(data.begin(), data.begin() + 4);
    }
    if (data.size() == 4 && data[0] == 0 && data[1] == 0) return Bytes{data[2], data[3]};
    return data;
}

}  // namespace

BluetoothUUID::BluetoothUUID(std::string_view text) {
    std::string digits;
    if (text.size() == 36) {
        // 8-4-4-4-12 with hyphens in their places only.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
            // Rejects both a missing hyphen and a stray one, so exactly 32 characters reach
            // `digits`.
            if (hyphenPlace != (text[i] == '-')) return;
            if (!hyphenPlace) digits.push_back(text[i]);
        }
    } else {
        digits = std::string(text);
    }
    if (digits.size() != 4 && digits.size() != 8 && digits.size() != 32) return;
    if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) return;
    Bytes data;
    if (!bytesFromHex(digits, data)) return;
    data_ = shortened(std::move(data));
}

BluetoothUUID BluetoothUUID::fromData(const Bytes& data) {
    BluetoothUUID uuid;
    if (data.size() == 2 || data.size() == 4 || data.size() == 16) uuid.data_ = shortened(data);
    return uuid;
}

// Only 16-byte data gets hyphens; short forms print as 4 or 8 plain digits, and an empty UUID
// prints as an empty string.
std::string BluetoothUUID::UUIDString() const {
    const std::string hex = hexFromBytes(data_);
    if (data_.size() != 16) return hex;
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace platform
