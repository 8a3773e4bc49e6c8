// What a peripheral reports to the object that serves it (its delegate):
// services and characteristics found, values notified, writes confirmed,
// notification switches done and signal strength read. Every operation has an
// empty default; a backend calls them on its central's queue. The peripheral
// holds its delegate weakly.
#pragma once

#include "Platform/Bluetooth/BluetoothCharacteristic.h"
#include "Platform/Bluetooth/BluetoothError.h"
#include "Platform/Bluetooth/BluetoothService.h"

#include <memory>
#include <optional>

namespace platform {

class BluetoothPeripheral;

class BluetoothPeripheralDelegate {
public:
    virtual ~BluetoothPeripheralDelegate();

    virtual void peripheralDidDiscoverServices(const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                               const std::optional<BluetoothError>& error);
    virtual void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                                const std::shared_ptr<BluetoothService>& service,
                                                                const std::optional<BluetoothError>& error);
    virtual void peripheralDidUpdateValueForCharacteristic(
        const std::shared_ptr<BluetoothPeripheral>& peripheral,
        const std::shared_ptr<BluetoothCharacteristic>& characteristic, const std::optional<BluetoothError>& error);
    virtual void peripheralDidWriteValueForCharacteristic(
        const std::shared_ptr<BluetoothPeripheral>& peripheral,
        const std::shared_ptr<BluetoothCharacteristic>& characteristic, const std::optional<BluetoothError>& error);
    virtual void peripheralDidUpdateNotificationStateForCharacteristic(
        const std::shared_ptr<BluetoothPeripheral>& peripheral,
        const std::shared_ptr<BluetoothCharacteristic>& characteristic, const std::optional<BluetoothError>& error);
    virtual void peripheralDidUpdateRSSI(const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                         const std::optional<BluetoothError>& error);
};

}  // namespace platform
