// A Bluetooth attribute identifier: a 16-bit, 32-bit or 128-bit UUID, as a
// service or characteristic names itself. Made from text ("FFA0", "0000FFA0",
// or the 36-character form "0000FFA0-0000-1000-8000-00805F9B34FB"); a 128-bit
// UUID built on the Bluetooth base UUID is kept in its short form, so "FFA0"
// and its 128-bit spelling are the same UUID. Text that is none of these
// gives an invalid (empty) UUID.
//
// A plain value; it also derives from platform::Object so that a list of
// UUIDs can ride in a record (the service list of advertisement data).
// Immutable: any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <string>
#include <string_view>

namespace platform {

class BluetoothUUID : public Object {
public:
    BluetoothUUID() = default;
    explicit BluetoothUUID(std::string_view text);
    // 2, 4 or 16 bytes, big-endian; anything else gives an invalid UUID.
    static BluetoothUUID fromData(const Bytes& data);

    bool isValid() const { return !data_.empty(); }
    // 2, 4 or 16 bytes.
    const Bytes& data() const { return data_; }
    // Upper-case: "FFA0" for a short UUID, "0000FFA0" for a 32-bit one, the
    // hyphenated 8-4-4-4-12 form for a full one; "" when invalid.
    std::string UUIDString() const;

    bool operator==(const BluetoothUUID& other) const { return data_ == other.data_; }
    bool operator!=(const BluetoothUUID& other) const { return !(*this == other); }
    bool operator<(const BluetoothUUID& other) const { return data_ < other.data_; }

private:
    Bytes data_;
};

}  // namespace platform
