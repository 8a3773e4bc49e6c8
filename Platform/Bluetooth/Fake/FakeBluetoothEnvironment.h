// The simulated radio world of the tests: the adapter state every fake
// central sees and the fake devices within reach. `install()` makes one and
// installs it as BluetoothCentral's backend, so that every central made from
// then on (through BluetoothCentral::make) is a FakeBluetoothCentral in this
// environment, delivering its events on its queue at the scheduler's time
// (virtual time in tests).
//
// Knobs: the adapter state (switching it tells every central), devices added
// and removed (a removed device stops advertising and its links drop).
//
// Made by the test; every operation is safe from any thread.
#pragma once

#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothDevice.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FakeBluetoothCentral;

class FakeBluetoothEnvironment : public std::enable_shared_from_this<FakeBluetoothEnvironment> {
public:
    // Makes an environment (adapter powered on, no device) and installs it as
    // the Bluetooth backend until BluetoothCentral::setFactory is called again.
    static std::shared_ptr<FakeBluetoothEnvironment> install();

    FakeBluetoothEnvironment();
    FakeBluetoothEnvironment(const FakeBluetoothEnvironment&) = delete;
    FakeBluetoothEnvironment& operator=(const FakeBluetoothEnvironment&) = delete;

    BluetoothCentralState state() const;
    void setState(BluetoothCentralState state);

    void addDevice(const std::shared_ptr<FakeBluetoothDevice>& device);
    void removeDevice(const std::shared_ptr<FakeBluetoothDevice>& device);
    bool hasDevice(const FakeBluetoothDevice& device) const;
    std::vector<std::shared_ptr<FakeBluetoothDevice>> devices() const;
    std::shared_ptr<FakeBluetoothDevice> deviceWithIdentifier(const std::string& identifier) const;

    // A central in this environment (what the installed factory makes). A
    // null queue gets a serial queue of its own.
    std::shared_ptr<FakeBluetoothCentral> makeCentral(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                      std::shared_ptr<TaskQueue> queue);
    // The centrals still alive, oldest first.
    std::vector<std::shared_ptr<FakeBluetoothCentral>> centrals() const;

private:
    mutable std::mutex mutex_;
    BluetoothCentralState state_ = BluetoothCentralState::PoweredOn;
    std::vector<std::shared_ptr<FakeBluetoothDevice>> devices_;
    std::vector<std::weak_ptr<FakeBluetoothCentral>> centrals_;
};

}  // namespace platform
