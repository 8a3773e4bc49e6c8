// A peripheral of the BlueZ backend: one BlueZ device (org.bluez.Device1)
// as its BlueZBluetoothCentral sees it. A peripheral retrieved by an
// identifier BlueZ no longer holds has no device yet: its central binds it
// to the device once a scan finds it again. Connection state is kept here and
// changed by the central; service discovery waits until BlueZ has resolved
// the device's services; characteristics come in handle order; notifications
// use StartNotify and the Value property; writes are WriteValue with type
// "request" (confirmed with its error) or "command" (not confirmed), sent in
// call order on the one bus connection. BlueZ's D-Bus interface reads no
// signal strength on a connection, so readRSSI answers the last one BlueZ
// reported.
//
// Made and owned by its central. Operations from any thread take effect on
// the central's queue; answers reach the delegate there. State is guarded.
// Written bytes and notified values reach no log line.
#pragma once

#include "Platform/Bluetooth/BluetoothPeripheral.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class BlueZBluetoothCentral;

class BlueZBluetoothPeripheral : public BluetoothPeripheral,
                                 public std::enable_shared_from_this<BlueZBluetoothPeripheral> {
public:
    BlueZBluetoothPeripheral(std::weak_ptr<BlueZBluetoothCentral> central, std::string devicePath,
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

    // ---- Used by the central, on its queue
    // The device's object path; "" until a peripheral retrieved by
    // identifier alone has been bound to its device.
    std::string devicePath() const;
    void bindDevice(const std::string& path);
    // Each connection attempt and each connection gets a new number; answers
    // for an older one are dropped.
    unsigned beginAttempt();
    unsigned attempt() const;
    void setState(BluetoothPeripheralState state);
    void setName(std::optional<std::string> name);
    void setRSSI(int rssi);
    // Forgets what the last connection discovered.
    void dropDiscoveries();
    // BlueZ has resolved the services: answers a waiting discovery.
    void servicesResolved();
    // A value notified on the characteristic at `path`, when it was discovered.
    void valueNotified(const std::string& path, const Bytes& value);

private:
    std::shared_ptr<BlueZBluetoothCentral> central() const { return central_.lock(); }
    bool connected(unsigned attempt) const;
    // Runs `work` on the central's queue while connection `attempt` is open.
    void onQueue(unsigned attempt, std::function<void(BlueZBluetoothPeripheral&)> work);
    void reportServices();
    std::string pathOf(const std::shared_ptr<BluetoothCharacteristic>& characteristic) const;

    const std::weak_ptr<BlueZBluetoothCentral> central_;
    const std::string identifier_;

    mutable std::mutex mutex_;
    std::string devicePath_;
    std::optional<std::string> name_;
    BluetoothPeripheralState state_ = BluetoothPeripheralState::Disconnected;
    int rssi_ = kRSSIUnavailable;
    unsigned attempt_ = 0;
    // Service discoveries waiting for BlueZ to resolve the services (their
    // filters; an empty filter asks for all).
    std::vector<std::vector<BluetoothUUID>> waitingDiscoveries_;
    // The GATT objects made during this connection, by BlueZ path, and the
    // services discovered so far.
    std::map<std::string, std::shared_ptr<BluetoothService>> serviceObjects_;
    std::map<std::string, std::shared_ptr<BluetoothCharacteristic>> characteristicObjects_;
    std::vector<std::shared_ptr<BluetoothService>> services_;
};

}  // namespace platform
