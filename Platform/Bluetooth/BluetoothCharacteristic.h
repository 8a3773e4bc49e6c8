// One characteristic of a peripheral's service, as a backend reports it after
// characteristic discovery: its UUID, its properties, its current value (the
// last notification or read) and whether notifications are on.
//
// Made and updated by the backend (on the central's queue); read by the
// peripheral's delegate there and by senders on other threads, so the value
// and the flag are guarded. The service it belongs to is held weakly.
#pragma once

#include "Platform/Bluetooth/BluetoothUUID.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <memory>
#include <mutex>

namespace platform {

class BluetoothService;

class BluetoothCharacteristic : public Object {
public:
    enum Property : unsigned {
        Read = 0x02,
        WriteWithoutResponse = 0x04,
        Write = 0x08,
        Notify = 0x10,
    };

    BluetoothCharacteristic(BluetoothUUID uuid, unsigned properties, std::weak_ptr<BluetoothService> service);

    const BluetoothUUID& UUID() const { return uuid_; }
    unsigned properties() const { return properties_; }
    std::shared_ptr<BluetoothService> service() const { return service_.lock(); }

    Bytes value() const;
    bool isNotifying() const;

    // Backend side.
    void setValue(Bytes value);
    void setNotifying(bool notifying);

private:
    const BluetoothUUID uuid_;
    const unsigned properties_;
    const std::weak_ptr<BluetoothService> service_;
    mutable std::mutex mutex_;
    Bytes value_;
    bool notifying_ = false;
};

}  // namespace platform
