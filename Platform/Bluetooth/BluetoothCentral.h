// The Bluetooth LE central: the phone's side of Bluetooth LE. It reports the
// adapter state, scans for peripherals that advertise given services,
// connects and disconnects them, and finds peripherals it already knows by
// identifier or by service. Every event goes to its delegate on the serial
// queue it was made with (the reader link uses
// "com.CH3_BT4_Discovery.centralManager").
//
// Backends: BlueZBluetoothCentral (the default wherever there is a system
// bus, whether or not BlueZ runs yet), FakeBluetoothCentral (tests and
// simulated readers, on the scheduler's clock, made through
// FakeBluetoothEnvironment) and UnavailableBluetoothCentral (the default
// without a system bus: the adapter is reported as unsupported). `make` uses the factory installed with
// `setFactory`, so the code that owns a central never names a backend.
//
// Operations may be called from any thread; they take effect on the
// central's queue. The owner keeps the central alive.
#pragma once

#include "Platform/Bluetooth/BluetoothCentralDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Bluetooth/BluetoothUUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TaskQueue;

// Advertisement data keys (each constant holds its own name).
inline constexpr const char* kCBAdvDataServiceUUIDs = "kCBAdvDataServiceUUIDs";
inline constexpr const char* kCBAdvDataLocalName = "kCBAdvDataLocalName";
inline constexpr const char* kCBAdvDataIsConnectable = "kCBAdvDataIsConnectable";

enum class BluetoothCentralState : int {
    Unknown = 0,
    Resetting = 1,
    Unsupported = 2,
    Unauthorized = 3,
    PoweredOff = 4,
    PoweredOn = 5,
};

class BluetoothCentral {
public:
    using Factory = std::function<std::shared_ptr<BluetoothCentral>(std::weak_ptr<BluetoothCentralDelegate>,
                                                                    std::shared_ptr<TaskQueue>)>;

    virtual ~BluetoothCentral();

    virtual BluetoothCentralState state() const = 0;

    // Scans for peripherals advertising one of `serviceUUIDs` (empty: any).
    // Without duplicates each peripheral is reported once per scan; with them,
    // at every advertisement. A new scan replaces the running one. Ignored
    // unless powered on.
    virtual void scanForPeripheralsWithServices(const std::vector<BluetoothUUID>& serviceUUIDs,
                                                bool allowDuplicates) = 0;
    virtual void stopScan() = 0;
    virtual bool isScanning() const = 0;

    // Connects without a time limit; the outcome arrives as
    // centralManagerDidConnectPeripheral or ...DidFailToConnectPeripheral.
    virtual void connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) = 0;
    // Ends a connection or cancels a pending one (the delegate then gets
    // centralManagerDidDisconnectPeripheral without an error). Nothing happens
    // for a peripheral that is neither.
    virtual void cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral) = 0;

    // Answered at once, on the calling thread.
    virtual std::vector<std::shared_ptr<BluetoothPeripheral>> retrievePeripheralsWithIdentifiers(
        const std::vector<std::string>& identifiers) = 0;
    virtual std::vector<std::shared_ptr<BluetoothPeripheral>> retrieveConnectedPeripheralsWithServices(
        const std::vector<BluetoothUUID>& serviceUUIDs) = 0;

    // A central of the installed backend that reports to `delegate` on `queue`;
    // without one, of BlueZ when there is a system bus (it reports 2 until
    // BlueZ and an adapter appear), else the unavailable one.
    static std::shared_ptr<BluetoothCentral> make(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                  std::shared_ptr<TaskQueue> queue);
    // Installs the backend; an empty factory goes back to the unavailable one.
    static void setFactory(Factory factory);
    // Counts the backends installed so far: a long-lived owner that made its
    // central when the count was lower holds a central of a replaced backend
    // and makes a new one once it has no link on the old.
    static std::uint64_t backendGeneration();
};

}  // namespace platform
