// One GATT service of a connected peripheral, as a backend reports it after
// service discovery, with the characteristics found so far (filled by
// characteristic discovery). The peripheral is held weakly.
//
// Made and filled by the backend on the central's queue; the characteristic
// list is guarded because senders read it from other threads.
#pragma once

#include "Platform/Bluetooth/BluetoothCharacteristic.h"
#include "Platform/Bluetooth/BluetoothUUID.h"
#include "Platform/Records/Object.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class BluetoothPeripheral;

class BluetoothService : public Object {
public:
    BluetoothService(BluetoothUUID uuid, std::weak_ptr<BluetoothPeripheral> peripheral);

    const BluetoothUUID& UUID() const { return uuid_; }
    std::shared_ptr<BluetoothPeripheral> peripheral() const { return peripheral_.lock(); }

    std::vector<std::shared_ptr<BluetoothCharacteristic>> characteristics() const;
    // Backend side: adds the characteristics not yet listed.
    void addCharacteristics(const std::vector<std::shared_ptr<BluetoothCharacteristic>>& found);

private:
    const BluetoothUUID uuid_;
    const std::weak_ptr<BluetoothPeripheral> peripheral_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<BluetoothCharacteristic>> characteristics_;
};

}  // namespace platform
