// A remote Bluetooth LE device as one central sees it: its identifier, name,
// connection state, last signal strength and discovered services, and the
// operations a connected peripheral offers (service and characteristic
// discovery, notifications, writes with and without response, signal-strength
// reads). Answers come back to its delegate on the central's queue.
//
// Made and owned by the backend's central (one object per device and central,
// the same object every time); users hold it shared. The delegate is held
// weakly. State queries are safe from any thread; the operations may be
// called from any thread and take effect on the central's queue.
#pragma once

#include "Platform/Bluetooth/BluetoothCharacteristic.h"
#include "Platform/Bluetooth/BluetoothPeripheralDelegate.h"
#include "Platform/Bluetooth/BluetoothService.h"
#include "Platform/Bluetooth/BluetoothUUID.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class BluetoothPeripheralState : int { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };

enum class BluetoothWriteType { WithResponse, WithoutResponse };

class BluetoothPeripheral : public Object {
public:
    // Signal strength when none has been read (dBm).
    static constexpr int kRSSIUnavailable = 127;

    ~BluetoothPeripheral() override;

    // The device's identifier in canonical UUID form (upper case, 8-4-4-4-12).
    virtual std::string identifier() const = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual BluetoothPeripheralState state() const = 0;
    // The last signal strength read or advertised (dBm), or kRSSIUnavailable.
    virtual int RSSI() const = 0;
    virtual std::vector<std::shared_ptr<BluetoothService>> services() const = 0;

    void setDelegate(std::weak_ptr<BluetoothPeripheralDelegate> delegate);
    std::shared_ptr<BluetoothPeripheralDelegate> delegate() const;

    // An empty list asks for every service.
    virtual void discoverServices(const std::vector<BluetoothUUID>& serviceUUIDs) = 0;
    virtual void discoverCharacteristics(const std::vector<BluetoothUUID>& characteristicUUIDs,
                                         const std::shared_ptr<BluetoothService>& service) = 0;
    virtual void setNotifyValue(bool enabled, const std::shared_ptr<BluetoothCharacteristic>& characteristic) = 0;
    // Ignored unless connected. With response, the confirmation arrives as
    // peripheralDidWriteValueForCharacteristic.
    virtual void writeValue(const Bytes& data, const std::shared_ptr<BluetoothCharacteristic>& characteristic,
                            BluetoothWriteType type) = 0;
    virtual void readRSSI() = 0;

private:
    mutable std::mutex delegateMutex_;
    std::weak_ptr<BluetoothPeripheralDelegate> delegate_;
};

}  // namespace platform
