// A peripheral of the fake backend: the central's view of one
// FakeBluetoothDevice. Connection state is kept here and changed by its
// central; discovery, notifications, writes and signal-strength reads go to
// the device and come back to the delegate on the central's queue after the
// device's delays.
//
// Made and owned by its FakeBluetoothCentral. Any thread.
#pragma once

#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothDevice.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class FakeBluetoothCentral;

class FakeBluetoothPeripheral : public BluetoothPeripheral,
                                public std::enable_shared_from_this<FakeBluetoothPeripheral> {
public:
    FakeBluetoothPeripheral(std::weak_ptr<FakeBluetoothCentral> central, std::weak_ptr<FakeBluetoothDevice> device,
                            std::string identifier);

    std::string identifier() const override { return identifier_; }
    std::optional<std::string> name() const override;
    BluetoothPeripheralState state() const override;
    int RSSI() const override;
    std::vector<std::shared_ptr<BluetoothService>> services() const override;

    void discoverServices(const std::vector<BluetoothUUID>& serviceUUIDs) override;
    void discoverCharacteristics(const std::vector<BluetoothUUID>& characteristicUUIDs,
                                 const std::shared_ptr<BluetoothService>& service) override;
    void setNotifyValue(bool enabled, const std::shared_ptr<BluetoothCharacteristic>& characteristic) override;
    void writeValue(const Bytes& data, const std::shared_ptr<BluetoothCharacteristic>& characteristic,
                    BluetoothWriteType type) override;
    void readRSSI() override;

    // ---- Used by the central
    std::shared_ptr<FakeBluetoothDevice> device() const { return device_.lock(); }
    const FakeBluetoothCentral* centralPointer() const;
    // Each connection attempt and each connection gets a new number; work
    // queued for an older one is dropped when it comes due.
    unsigned beginAttempt();
    unsigned attempt() const;
    void setState(BluetoothPeripheralState state);
    void setRSSI(int rssi);
    // Forgets what the last connection discovered.
    void dropDiscoveries();
    // The discovered characteristics with this UUID that have notifications on.
    std::vector<std::shared_ptr<BluetoothCharacteristic>> notifyingCharacteristics(const BluetoothUUID& uuid) const;

private:
    bool connected(unsigned attempt) const;
    std::shared_ptr<FakeBluetoothCentral> central() const { return central_.lock(); }
    void post(Duration delay, unsigned attempt, std::function<void(FakeBluetoothPeripheral&)> work);

    const std::weak_ptr<FakeBluetoothCentral> central_;
    const std::weak_ptr<FakeBluetoothDevice> device_;
    const std::string identifier_;
    mutable std::mutex mutex_;
    mutable std::optional<std::string> lastName_;  // the device's name when last asked
    BluetoothPeripheralState state_ = BluetoothPeripheralState::Disconnected;
    int rssi_ = kRSSIUnavailable;
    unsigned attempt_ = 0;
    // Every service of the device, made at the first discovery of a
    // connection, with the index of its entry in the device's table; and the
    // subset discovered so far.
    std::vector<std::shared_ptr<BluetoothService>> allServices_;
    std::vector<std::vector<std::shared_ptr<BluetoothCharacteristic>>> allCharacteristics_;
    std::vector<std::shared_ptr<BluetoothService>> services_;
};

}  // namespace platform
