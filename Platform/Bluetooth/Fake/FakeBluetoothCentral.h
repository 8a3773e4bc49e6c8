// The Bluetooth LE central of the fake backend: one client's view of a
// FakeBluetoothEnvironment. It scans the environment's devices (one
// advertisement per device every advertising interval, filtered by service,
// reported once per scan unless duplicates are allowed), connects and
// disconnects them with the outcome and delay their knobs give, and delivers
// every event to its delegate on its queue at the scheduler's time.
//
// Made by FakeBluetoothEnvironment (through BluetoothCentral::make once the
// environment is installed); owned by whoever made it. Any thread; state is
// guarded, delegate calls are made without holding a lock.
#pragma once

#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothDevice.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform {

class FakeBluetoothEnvironment;
class FakeBluetoothPeripheral;

class FakeBluetoothCentral : public BluetoothCentral, public std::enable_shared_from_this<FakeBluetoothCentral> {
public:
    static std::shared_ptr<FakeBluetoothCentral> make(std::weak_ptr<FakeBluetoothEnvironment> environment,
                                                      std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                      std::shared_ptr<TaskQueue> queue,
                                                      BluetoothCentralState initialState);
    ~FakeBluetoothCentral() override;

    BluetoothCentralState state() const override;
    void scanForPeripheralsWithServices(const std::vector<BluetoothUUID>& serviceUUIDs, bool allowDuplicates) override;
    void stopScan() override;
    bool isScanning() const override;
    void connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) override;
    void cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral) override;
    std::vector<std::shared_ptr<BluetoothPeripheral>> retrievePeripheralsWithIdentifiers(
        const std::vector<std::string>& identifiers) override;
    std::vector<std::shared_ptr<BluetoothPeripheral>> retrieveConnectedPeripheralsWithServices(
        const std::vector<BluetoothUUID>& serviceUUIDs) override;

    // ---- For tests
    const std::shared_ptr<TaskQueue>& queue() const { return queue_; }
    std::vector<BluetoothUUID> scanServices() const;
    bool scanAllowsDuplicates() const;
    // The peripheral object this central has for `device` (made on first use).
    std::shared_ptr<FakeBluetoothPeripheral> peripheralFor(const std::shared_ptr<FakeBluetoothDevice>& device);

    // ---- From the environment and its devices
    void adapterStateChanged(BluetoothCentralState state);
    void deviceAdded(const std::shared_ptr<FakeBluetoothDevice>& device);
    void deviceLinkLost(const std::shared_ptr<FakeBluetoothDevice>& device);
    void deviceNotified(const std::shared_ptr<FakeBluetoothDevice>& device, const BluetoothUUID& characteristic,
                        const Bytes& data, const std::optional<BluetoothError>& error);

    // ---- From its peripherals
    std::shared_ptr<BluetoothCentralDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<FakeBluetoothEnvironment> environment() const { return environment_.lock(); }

private:
    FakeBluetoothCentral(std::weak_ptr<FakeBluetoothEnvironment> environment,
                         std::weak_ptr<BluetoothCentralDelegate> delegate, std::shared_ptr<TaskQueue> queue,
                         BluetoothCentralState initialState);

    void startAdvertising(const std::shared_ptr<FakeBluetoothDevice>& device);
    void advertise(const std::weak_ptr<FakeBluetoothDevice>& weakDevice);
    void stopScanLocked();
    void completeConnect(const std::shared_ptr<FakeBluetoothPeripheral>& peripheral, unsigned attempt,
                         FakeBluetoothDevice::ConnectResult result);
    void reportDisconnect(const std::shared_ptr<FakeBluetoothPeripheral>& peripheral,
                          std::optional<BluetoothError> error);
    std::shared_ptr<FakeBluetoothPeripheral> ownPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral);

    const std::weak_ptr<FakeBluetoothEnvironment> environment_;
    const std::weak_ptr<BluetoothCentralDelegate> delegate_;
    const std::shared_ptr<TaskQueue> queue_;

    mutable std::mutex mutex_;
    BluetoothCentralState state_;
    bool scanning_ = false;
    bool allowDuplicates_ = false;
    std::vector<BluetoothUUID> scanServices_;
    std::set<std::string> seenThisScan_;
    std::map<std::string, TaskHandle> advertTimers_;
    std::map<std::string, std::shared_ptr<FakeBluetoothPeripheral>> peripherals_;
};

}  // namespace platform
