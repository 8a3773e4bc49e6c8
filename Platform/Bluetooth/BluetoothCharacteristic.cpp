/*
 * Holds one characteristic's data: UUID, properties and service are fixed at construction, while
 * one mutex guards the value and the notification flag. Each accessor locks on its own, so reading
 * both gives no joint snapshot.
 */
#include "Platform/Bluetooth/BluetoothCharacteristic.h"

namespace platform {

BluetoothCharacteristic::BluetoothCharacteristic(BluetoothUUID uuid, unsigned properties,
                                                 std::weak_ptr<BluetoothService> service)
    : uuid_(std::move(uuid)), properties_(properties), service_(std::move(service)) {}

// Returns a copy, so the caller's bytes stay intact when setValue replaces them.
Bytes BluetoothCharacteristic::value() const {
    std::lock_guard lock(mutex_);
    return value_;
}

bool BluetoothCharacteristic::isNotifying() const {
    std::lock_guard lock(mutex_);
    return notifying_;
}

void BluetoothCharacteristic::setValue(Bytes value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
}

void BluetoothCharacteristic::setNotifying(bool notifying) {
    std::lock_guard lock(mutex_);
    notifying_ = notifying;
}

}  // namespace platform
