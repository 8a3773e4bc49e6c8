// The Bluetooth LE central on BlueZ, over the system bus: the default
// backend of BluetoothCentral::make wherever there is a system bus. BlueZ
// need not run yet: bluetoothd starts only once an adapter exists, so the
// central reports 2 until org.bluez and an adapter appear, then their state.
//
// It mirrors BlueZ's objects (the adapter in use, its devices and their GATT
// services and characteristics) from the object manager and its signals,
// and maps them to the central's events: the adapter state (2 without BlueZ
// or an adapter, 3 when the bus policy denies access, 4 off, 5 on, 1 when the
// adapter vanishes while in use, then the new state), advertisements while
// scanning, and the outcome of Connect and Disconnect. Signals are taken only
// from org.bluez; characteristic values only from the devices this central
// connected. The adapter in use is the one named by `setAdapter` (its name,
// "hci1", or its address), by default BlueZ's first; while the named one is
// absent the state is 2.
//
// BlueZ forgets a device it has not bonded 30 s after discovery stops and
// on every restart. A retrieval by an identifier it no longer holds answers
// a peripheral without a device; connecting it runs a discovery (for the
// services of this central's last scan, or every LE device before any scan)
// until the device with that identifier shows up, then connects it. Like a
// pending Connect, this has no time limit of its own: the owner's connect
// timer ends it with cancelPeripheralConnection. Bonded devices stay in
// BlueZ's list and are connected at once.
//
// Threads: the D-Bus connection runs on its own thread (BlueZBus), which
// only posts to the central's queue; the mirror and every delegate call live
// on that queue, and no call there waits for the bus. Queries answer on the
// calling thread from the mirror, which is guarded. Owned by whoever made it;
// when it goes, its bus thread stops and nothing more reaches a delegate.
#pragma once

#include "Platform/Bluetooth/BlueZObjects.h"
#include "Platform/Bluetooth/BluetoothCentral.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class BlueZBus;
class BlueZBluetoothPeripheral;

class BlueZBluetoothCentral : public BluetoothCentral, public std::enable_shared_from_this<BlueZBluetoothCentral> {
public:
    // A central on the system bus; null when there is no system bus.
    static std::shared_ptr<BlueZBluetoothCentral> make(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                       std::shared_ptr<TaskQueue> queue);
    // The adapter the centrals made from now on use: its name ("hci1") or
    // its address ("00:1A:7D:DA:71:13"); "" (the default) for BlueZ's first.
    // Process-wide; set it before the reader link is first used.
    static void setAdapter(std::string adapter);
    static std::string adapter();
    ~BlueZBluetoothCentral() override;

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

    // The identifier of a device: a name-based UUID of the adapter's and the
    // device's addresses, the same in every run.
    static std::string identifierFor(const std::string& adapterAddress, const std::string& deviceAddress);

    // ---- From its peripherals (any thread)
    const std::shared_ptr<TaskQueue>& queue() const { return queue_; }
    const std::shared_ptr<BlueZBus>& bus() const { return bus_; }
    // The GATT objects BlueZ lists below a device or service path.
    std::vector<BlueZGattService> servicesBelow(const std::string& devicePath) const;
    std::vector<BlueZGattCharacteristic> characteristicsBelow(const std::string& servicePath) const;
    std::optional<BlueZDevice> device(const std::string& path) const;

    // ---- From the bus thread, on the central's queue
    void busFailed(const std::string& errorName);
    void objectsListed(const std::map<std::string, BlueZInterfaces>& objects);
    void interfacesAdded(const std::string& path, const BlueZInterfaces& interfaces);
    void interfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces);
    void propertiesChanged(const std::string& path, const std::string& interface, const BlueZProperties& changed);
    void ownerChanged(bool present);

private:
    BlueZBluetoothCentral(std::weak_ptr<BluetoothCentralDelegate> delegate, std::shared_ptr<TaskQueue> queue,
                          std::shared_ptr<BlueZBus> bus);
    void start();
    void listObjects();
    // Posts `work` to the bus thread with a way back to this central's queue.
    void onBus(std::function<void(BlueZBus&, std::weak_ptr<BlueZBluetoothCentral>)> work);

    void addObject(const std::string& path, const BlueZInterfaces& interfaces);
    void updateDevice(BlueZDevice& device, const BlueZProperties& properties);
    void chooseAdapter();
    void reportState(BluetoothCentralState state);
    void advertised(const std::string& devicePath);
    void deviceChanged(const std::string& path, const BlueZProperties& changed);
    void characteristicChanged(const std::string& path, const BlueZProperties& changed);
    void forgetAll();
    std::shared_ptr<BlueZBluetoothPeripheral> peripheralForLocked(const BlueZDevice& device);
    std::shared_ptr<BlueZBluetoothPeripheral> ownPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral);
    void startDiscovery(std::vector<BluetoothUUID> services, bool allowDuplicates);
    void stopDiscovery();
    // Connect on the bus for connection `attempt` of `peripheral`, whose device BlueZ holds.
    void connectOnBus(const std::shared_ptr<BlueZBluetoothPeripheral>& peripheral, unsigned attempt);
    // A device BlueZ has listed: connects the peripheral waiting for it, if any.
    void deviceFound(const std::string& path);
    // Ends the search for `peripheral`'s device; the discovery stops when nothing else needs it.
    void endSearch(const std::shared_ptr<BlueZBluetoothPeripheral>& peripheral);

    const std::string adapterSetting_;
    const std::weak_ptr<BluetoothCentralDelegate> delegate_;
    const std::shared_ptr<TaskQueue> queue_;
    const std::shared_ptr<BlueZBus> bus_;

    mutable std::mutex mutex_;
    BluetoothCentralState state_ = BluetoothCentralState::Unknown;
    bool stateReported_ = false;
    std::map<std::string, BlueZAdapter> adapters_;
    std::string adapterPath_;  // the adapter in use, "" when none
    std::map<std::string, BlueZDevice> devices_;
    std::map<std::string, BlueZGattService> services_;
    std::map<std::string, BlueZGattCharacteristic> characteristics_;
    bool scanning_ = false;
    bool allowDuplicates_ = false;
    std::vector<BluetoothUUID> scanServices_;
    std::set<std::string> seenThisScan_;
    // One peripheral object per device path, the same object every time.
    std::map<std::string, std::shared_ptr<BlueZBluetoothPeripheral>> peripherals_;
    // Peripherals retrieved by an identifier BlueZ did not hold, not yet
    // bound to a device, by identifier.
    std::map<std::string, std::shared_ptr<BlueZBluetoothPeripheral>> unbound_;
    // Connections waiting for their device to be found again, by
    // identifier: the peripheral and its attempt number.
    std::map<std::string, std::pair<std::shared_ptr<BlueZBluetoothPeripheral>, unsigned>> searching_;
};

}  // namespace platform
