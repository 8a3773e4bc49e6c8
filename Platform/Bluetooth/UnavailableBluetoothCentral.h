// The Bluetooth LE backend of a host without one: reports the adapter as
// unsupported (once, on its queue, right after it is made), never scans,
// never connects and knows no peripheral. The default of BluetoothCentral::make
// where BlueZ does not answer on the system bus.
#pragma once

#include "Platform/Bluetooth/BluetoothCentral.h"

#include <memory>

namespace platform {

class UnavailableBluetoothCentral : public BluetoothCentral,
                                    public std::enable_shared_from_this<UnavailableBluetoothCentral> {
public:
    static std::shared_ptr<UnavailableBluetoothCentral> make(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                             std::shared_ptr<TaskQueue> queue);

    BluetoothCentralState state() const override { return BluetoothCentralState::Unsupported; }
    void scanForPeripheralsWithServices(const std::vector<BluetoothUUID>&, bool) override {}
    void stopScan() override {}
    bool isScanning() const override { return false; }
    void connectPeripheral(const std::shared_ptr<BluetoothPeripheral>&) override {}
    void cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>&) override {}
    std::vector<std::shared_ptr<BluetoothPeripheral>> retrievePeripheralsWithIdentifiers(
        const std::vector<std::string>&) override {
        return {};
    }
    std::vector<std::shared_ptr<BluetoothPeripheral>> retrieveConnectedPeripheralsWithServices(
        const std::vector<BluetoothUUID>&) override {
        return {};
    }

private:
    UnavailableBluetoothCentral(std::weak_ptr<BluetoothCentralDelegate> delegate, std::shared_ptr<TaskQueue> queue);

    std::weak_ptr<BluetoothCentralDelegate> delegate_;
    std::shared_ptr<TaskQueue> queue_;
};

}  // namespace platform
