// What a Bluetooth LE central reports to its owner: adapter state changes,
// advertisements seen while scanning, and the outcome of connections. Called
// on the serial queue the central was made with. The central holds its
// delegate weakly.
#pragma once

#include "Platform/Bluetooth/BluetoothError.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <optional>

namespace platform {

class BluetoothCentral;

class BluetoothCentralDelegate {
public:
    virtual ~BluetoothCentralDelegate();

    // Always sent once after the central is made, then on every change.
    virtual void centralManagerDidUpdateState(BluetoothCentral& central) = 0;
    // `advertisementData` holds the keys of BluetoothCentral.h
    // (kCBAdvDataServiceUUIDs: an array of BluetoothUUID objects,
    // kCBAdvDataLocalName: text); `RSSI` is in dBm, 127 when unknown.
    virtual void centralManagerDidDiscoverPeripheral(BluetoothCentral& central,
                                                     const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                     const Dictionary& advertisementData, int RSSI);
    virtual void centralManagerDidConnectPeripheral(BluetoothCentral& central,
                                                    const std::shared_ptr<BluetoothPeripheral>& peripheral);
    virtual void centralManagerDidFailToConnectPeripheral(BluetoothCentral& central,
                                                          const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                          const std::optional<BluetoothError>& error);
    // A connection ended, or a pending one was cancelled. No error when the
    // owner cancelled it.
    virtual void centralManagerDidDisconnectPeripheral(BluetoothCentral& central,
                                                       const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                       const std::optional<BluetoothError>& error);
};

}  // namespace platform
