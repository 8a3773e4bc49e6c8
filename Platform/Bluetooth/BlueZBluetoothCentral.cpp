/*
 * Keeps a copy of BlueZ's object tree (adapters, devices, services, characteristics) and turns its
 * changes into central events for the delegate. Bus signals update the copy under mutex_; what
 * they mean for the adapter in use, a scan or a peripheral is then worked out from it. Delegate
 * calls are made with the mutex released, because a delegate may call straight back into the
 * central. Peripheral objects are kept apart from the device entries and survive their removal, so
 * the owner goes on holding the same object when a device comes back.
 */
#include "Platform/Bluetooth/BlueZBluetoothCentral.h"

#include "Platform/Bluetooth/BlueZBluetoothPeripheral.h"
#include "Platform/Bluetooth/BlueZBus.h"
#include "Platform/Logging/Log.h"

#include <uuid/uuid.h>

#include <algorithm>

namespace platform {

namespace {

// One shared UUID is enough: a filter of A and B accepts a device that offers B and C. An empty
// filter accepts all devices, even those offering nothing.
bool wanted(const std::vector<BluetoothUUID>& filter, const std::vector<BluetoothUUID>& offered) {
    if (filter.empty()) return true;
    return std::any_of(offered.begin(), offered.end(), [&](const BluetoothUUID& uuid) {
        return std::find(filter.begin(), filter.end(), uuid) != filter.end();
    });
}

std::vector<BluetoothUUID> uuidsOf(const std::vector<std::string>& texts) {
    std::vector<BluetoothUUID> uuids;
    for (const auto& text : texts) {
        BluetoothUUID uuid(text);
        // Texts that do not parse are dropped, so one bad entry does not cost the device its other
        // UUIDs.
        if (uuid.isValid()) uuids.push_back(uuid);
    }
    return uuids;
}

// The namespace of the identifiers' name-based UUIDs (fixed: identifiers
// must stay the same across runs and releases).
constexpr uuid_t kIdentifierNamespace = {0x6b, 0x1f, 0x52, 0x0e, 0x3c, 0x47, 0x4d, 0x2a,
                                         0x9e, 0x61, 0x0c, 0x8d, 0x44, 0x15, 0xa7, 0x93};

std::string upper(std::string text) {
    // The cast matters: toupper is undefined for a negative char.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Built on first use, so the setting can be reached even while other static objects are still
// being set up.
std::mutex& settingMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& adapterSetting() {
    static std::string adapter;
    return adapter;
}

}  // namespace

// The adapter setting is copied here; a later setAdapter affects only centrals made after it.
BlueZBluetoothCentral::BlueZBluetoothCentral(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                             std::shared_ptr<TaskQueue> queue, std::shared_ptr<BlueZBus> bus)
    : adapterSetting_(adapter()), delegate_(std::move(delegate)), queue_(std::move(queue)), bus_(std::move(bus)) {}

void BlueZBluetoothCentral::setAdapter(std::string adapter) {
    std::lock_guard lock(settingMutex());
    adapterSetting() = std::move(adapter);
}

std::string BlueZBluetoothCentral::adapter() {
    std::lock_guard lock(settingMutex());
    return adapterSetting();
}

// The destructor's body runs before the members go, so the bus is stopped while the maps and the
// mutex still exist.
BlueZBluetoothCentral::~BlueZBluetoothCentral() { bus_->stop(); }

// The same pair of adapter and device always gives the same identifier, whatever the letter case
// of the addresses, since the name is upper-cased before hashing. A device seen through another
// adapter gets a different one. Changing the separator, the case or the namespace would orphan
// identifiers that owners have stored.
std::string BlueZBluetoothCentral::identifierFor(const std::string& adapterAddress, const std::string& deviceAddress) {
    std::string name = adapterAddress + "/" + deviceAddress;
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    uuid_t ns;
    std::copy(std::begin(kIdentifierNamespace), std::end(kIdentifierNamespace), ns);
    uuid_t out;
    uuid_generate_sha1(out, ns, name.data(), name.size());
    // 36 characters of UUID text and the closing zero.
    char text[37];
    uuid_unparse_upper(out, text);
    return text;
}

// ---------------------------------------------------------------- state

BluetoothCentralState BlueZBluetoothCentral::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Records the state and tells the delegate, but only on a change. The first report always goes
// out, even when it equals the initial value of state_, because the owner waits for one.
void BlueZBluetoothCentral::reportState(BluetoothCentralState state) {
    {
        std::lock_guard lock(mutex_);
        if (stateReported_ && state_ == state) return;
        state_ = state;
        stateReported_ = true;
        // Discovery does not outlast the adapter's power, so the scan counts as ended. searching_
        // is left alone, which lets chooseAdapter start discovery again for a pending connection.
        if (state != BluetoothCentralState::PoweredOn) scanning_ = false;
    }
    logDebug("BlueZ: central state " + std::to_string(static_cast<int>(state)));
    if (auto delegate = delegate_.lock()) delegate->centralManagerDidUpdateState(*this);
}

void BlueZBluetoothCentral::busFailed(const std::string& errorName) {
    logDebug("BlueZ: object list refused: " + errorName);
    // Connections end before the new state is told, so the delegate hears of each loss first.
    forgetAll();
    const bool denied = errorName == "org.freedesktop.DBus.Error.AccessDenied" ||
                        errorName == "org.freedesktop.DBus.Error.AuthFailed";
    reportState(denied ? BluetoothCentralState::Unauthorized : BluetoothCentralState::Unsupported);
}

// Picks the adapter to use, reports the state that follows from it, and restarts discovery for
// connections still looking for their device. Called after any change to the adapters or to the
// power of the one in use.
void BlueZBluetoothCentral::chooseAdapter() {
    BluetoothCentralState state;
    {
        std::lock_guard lock(mutex_);
        if (!adapterSetting_.empty()) {
            // The named adapter, by its name (the last part of its path) or its address.
            adapterPath_.clear();
            // For a path ending in "/hci0" the part after the last slash is "hci0", which must
            // match exactly; an address matches in either letter case. With no match the path
            // stays empty and the state is Unsupported: no other adapter is taken in place of the
            // named one.
            for (const auto& [path, adapter] : adapters_)
                if (path.substr(path.rfind('/') + 1) == adapterSetting_ ||
                    upper(adapter.address) == upper(adapterSetting_))
                    adapterPath_ = path;
        } else if (!adapters_.count(adapterPath_)) {
            // The current adapter is kept while it exists, so plugging in a second one does not
            // move the central. Otherwise the first in path order is taken.
            adapterPath_ = adapters_.empty() ? "" : adapters_.begin()->first;
        }
        if (adapterPath_.empty())
            state = BluetoothCentralState::Unsupported;
        else
            state = adapters_[adapterPath_].powered ? BluetoothCentralState::PoweredOn
                                                    : BluetoothCentralState::PoweredOff;
    }
    reportState(state);
    // The adapter went off and on again while a connection looked for its device.
    std::vector<BluetoothUUID> services;
    {
        std::lock_guard lock(mutex_);
        // Read again after the report, since the delegate may have begun a scan on PoweredOn. In
        // that case discovery is already under way and must not be started twice.
        if (state != BluetoothCentralState::PoweredOn || searching_.empty() || scanning_) return;
        services = scanServices_;
    }
    startDiscovery(services, false);
}

// Empties the copy and ends every connection and attempt. The peripheral objects themselves stay
// in peripherals_ and unbound_; they are gathered under the lock and told after it.
void BlueZBluetoothCentral::forgetAll() {
    std::vector<std::shared_ptr<BlueZBluetoothPeripheral>> peripherals;
    {
        std::lock_guard lock(mutex_);
        adapters_.clear();
        adapterPath_.clear();
        devices_.clear();
        services_.clear();
        characteristics_.clear();
        scanning_ = false;
        searching_.clear();
        for (const auto& [path, p] : peripherals_) peripherals.push_back(p);
        for (const auto& [identifier, p] : unbound_) peripherals.push_back(p);
    }
    for (const auto& p : peripherals) {
        // The old state is needed twice below, to choose the error and the callback, so it is read
        // before being overwritten.
        const auto state = p->state();
        if (state == BluetoothPeripheralState::Disconnected) continue;
        p->beginAttempt();
        p->setState(BluetoothPeripheralState::Disconnected);
        p->dropDiscoveries();
        auto delegate = delegate_.lock();
        // A connection the owner was ending ends as asked; any other was lost.
        std::optional<BluetoothError> error;
        if (state != BluetoothPeripheralState::Disconnecting)
            error = BluetoothError{BluetoothError::PeripheralDisconnected, "org.bluez: device gone"};
        if (!delegate) continue;
        // An attempt that never connected fails; a connected or disconnecting peripheral is
        // reported as disconnected.
        if (state == BluetoothPeripheralState::Connecting)
            delegate->centralManagerDidFailToConnectPeripheral(*this, p, error);
        else
            delegate->centralManagerDidDisconnectPeripheral(*this, p, error);
    }
}

void BlueZBluetoothCentral::ownerChanged(bool present) {
    if (present) {
        logDebug("BlueZ: org.bluez appeared");
        // No state is reported yet: that waits for the object list, which shows whether there is
        // an adapter.
        listObjects();
        return;
    }
    logDebug("BlueZ: org.bluez vanished");
    bool hadAdapter;
    {
        std::lock_guard lock(mutex_);
        hadAdapter = !adapterPath_.empty();
    }
    // The order is Resetting, then the lost connections, then Unsupported. Without an adapter in
    // use there was nothing to reset, so that step is left out.
    if (hadAdapter) reportState(BluetoothCentralState::Resetting);
    forgetAll();
    reportState(BluetoothCentralState::Unsupported);
}

// ---------------------------------------------------------------- the mirror

void BlueZBluetoothCentral::updateDevice(BlueZDevice& device, const BlueZProperties& p) {
    // Only properties that are present are taken over, since a change signal carries just what
    // changed. A signal with RSSI alone leaves the name and UUIDs as they were.
    if (auto v = blueZText(p, "Adapter")) device.adapterPath = *v;
    if (auto v = blueZText(p, "Address")) device.address = *v;
    if (auto v = blueZText(p, "Name")) device.name = *v;
    if (auto v = blueZInteger(p, "RSSI")) device.rssi = static_cast<int>(*v);
    if (auto v = blueZTexts(p, "UUIDs")) device.uuids = uuidsOf(*v);
    if (auto v = blueZBool(p, "Connected")) device.connected = *v;
    if (auto v = blueZBool(p, "ServicesResolved")) device.servicesResolved = *v;
}

// Adapters and devices are merged into an existing entry, while services and characteristics have
// their fields replaced. One object may carry several interfaces; those of no interest here are
// skipped. The delegate is not called from here, so the lock can span the loop.
void BlueZBluetoothCentral::addObject(const std::string& path, const BlueZInterfaces& interfaces) {
    std::lock_guard lock(mutex_);
    for (const auto& [interface, p] : interfaces) {
        if (interface == kBlueZAdapterInterface) {
            auto& adapter = adapters_[path];
            adapter.path = path;
            if (auto v = blueZText(p, "Address")) adapter.address = *v;
            if (auto v = blueZBool(p, "Powered")) adapter.powered = *v;
        } else if (interface == kBlueZDeviceInterface) {
            auto& device = devices_[path];
            device.path = path;
            updateDevice(device, p);
        } else if (interface == kBlueZServiceInterface) {
            auto& service = services_[path];
            service.path = path;
            service.devicePath = blueZText(p, "Device").value_or("");
            service.uuid = BluetoothUUID(blueZText(p, "UUID").value_or(""));
        } else if (interface == kBlueZCharacteristicInterface) {
            auto& c = characteristics_[path];
            c.path = path;
            c.servicePath = blueZText(p, "Service").value_or("");
            c.uuid = BluetoothUUID(blueZText(p, "UUID").value_or(""));
            c.properties = blueZCharacteristicProperties(blueZTexts(p, "Flags").value_or(std::vector<std::string>{}));
        }
    }
}

void BlueZBluetoothCentral::objectsListed(const std::map<std::string, BlueZInterfaces>& objects) {
    {
        std::lock_guard lock(mutex_);
        // A listing is complete, so whatever it lacks is gone. adapterPath_ is kept, which lets
        // chooseAdapter stay with the same adapter if it is listed again.
        adapters_.clear();
        devices_.clear();
        services_.clear();
        characteristics_.clear();
    }
    // All objects go in before anything acts on them: the adapter must be chosen before a device
    // can be judged, and a device's services may be listed after it.
    for (const auto& [path, interfaces] : objects) addObject(path, interfaces);
    chooseAdapter();
    for (const auto& [path, interfaces] : objects)
        if (interfaces.count(kBlueZDeviceInterface)) deviceFound(path);
}

void BlueZBluetoothCentral::interfacesAdded(const std::string& path, const BlueZInterfaces& interfaces) {
    addObject(path, interfaces);
    if (interfaces.count(kBlueZAdapterInterface)) chooseAdapter();
    if (interfaces.count(kBlueZDeviceInterface)) deviceFound(path);
    // Only an object that arrives with a signal strength counts as heard now; one without it is
    // merely known to BlueZ and is not reported to a scan.
    if (auto it = interfaces.find(kBlueZDeviceInterface); it != interfaces.end() && it->second.count("RSSI"))
        advertised(path);
}

void BlueZBluetoothCentral::interfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces) {
    for (const auto& interface : interfaces) {
        if (interface == kBlueZAdapterInterface) {
            bool inUse;
            {
                std::lock_guard lock(mutex_);
                adapters_.erase(path);
                // Losing an adapter that is not in use changes nothing for the owner.
                inUse = path == adapterPath_;
            }
            if (!inUse) continue;
            logDebug("BlueZ: adapter " + path + " removed");
            // Reported before another adapter is chosen. Otherwise a move from one powered adapter
            // to another would be PoweredOn twice, and reportState would swallow the second.
            reportState(BluetoothCentralState::Resetting);
            // Its devices go with it; keep the other adapters.
            std::map<std::string, BlueZAdapter> others;
            {
                std::lock_guard lock(mutex_);
                // forgetAll empties the adapters too, so the remaining ones are set aside and put
                // back. It also drops the devices of those adapters, which is why the objects are
                // listed again.
                others = adapters_;
            }
            forgetAll();
            {
                std::lock_guard lock(mutex_);
                adapters_ = others;
            }
            listObjects();
            chooseAdapter();
        } else if (interface == kBlueZDeviceInterface) {
            std::shared_ptr<BlueZBluetoothPeripheral> peripheral;
            {
                std::lock_guard lock(mutex_);
                devices_.erase(path);
                if (auto it = peripherals_.find(path); it != peripherals_.end()) peripheral = it->second;
            }
            // Treated as a disconnection, so a connected peripheral is reported lost just as if
            // BlueZ had signalled it. The device entry is already gone, so this reaches only the
            // peripheral, whose object stays under its path for a later return.
            if (peripheral) deviceChanged(path, {{"Connected", false}});
        } else if (interface == kBlueZServiceInterface) {
            std::lock_guard lock(mutex_);
            services_.erase(path);
        } else if (interface == kBlueZCharacteristicInterface) {
            std::lock_guard lock(mutex_);
            characteristics_.erase(path);
        }
    }
}

void BlueZBluetoothCentral::propertiesChanged(const std::string& path, const std::string& interface,
                                              const BlueZProperties& changed) {
    if (interface == kBlueZAdapterInterface) {
        bool inUse = false;
        {
            std::lock_guard lock(mutex_);
            auto it = adapters_.find(path);
            // A change for an adapter not yet added is ignored; its values come with the object
            // itself.
            if (it == adapters_.end()) return;
            if (auto v = blueZBool(changed, "Powered")) it->second.powered = *v;
            inUse = path == adapterPath_;
        }
        if (inUse && changed.count("Powered")) chooseAdapter();
    } else if (interface == kBlueZDeviceInterface) {
        deviceChanged(path, changed);
    } else if (interface == kBlueZCharacteristicInterface) {
        characteristicChanged(path, changed);
    }
}

// Brings the copy up to date first, then the peripheral if the owner has one, then the scan. Each
// later step, and any delegate it calls, thus sees the new values.
void BlueZBluetoothCentral::deviceChanged(const std::string& path, const BlueZProperties& changed) {
    std::shared_ptr<BlueZBluetoothPeripheral> peripheral;
    {
        std::lock_guard lock(mutex_);
        if (auto it = devices_.find(path); it != devices_.end()) updateDevice(it->second, changed);
        if (auto it = peripherals_.find(path); it != peripherals_.end()) peripheral = it->second;
    }
    if (peripheral) {
        if (auto v = blueZInteger(changed, "RSSI")) peripheral->setRSSI(static_cast<int>(*v));
        if (auto v = blueZText(changed, "Name")) peripheral->setName(*v);
        const auto connected = blueZBool(changed, "Connected");
        // Only an established connection is lost here. While Connecting or Disconnecting, a
        // "Connected" of false does not end the attempt at this point.
        if (connected && !*connected && peripheral->state() == BluetoothPeripheralState::Connected) {
            logDebug("BlueZ: " + path + " disconnected by the device or BlueZ");
            peripheral->beginAttempt();
            peripheral->setState(BluetoothPeripheralState::Disconnected);
            peripheral->dropDiscoveries();
            if (auto delegate = delegate_.lock())
                delegate->centralManagerDidDisconnectPeripheral(
                    *this, peripheral,
                    BluetoothError{BluetoothError::PeripheralDisconnected, "org.bluez: disconnected"});
        }
        // Only a change to true matters; false or an absent value leaves the peripheral alone.
        if (blueZBool(changed, "ServicesResolved").value_or(false)) peripheral->servicesResolved();
    }
    // UUIDs or a name may come later than the first sighting, and can make a device pass a filter
    // that turned it away before.
    if (changed.count("RSSI") || changed.count("UUIDs") || changed.count("Name")) advertised(path);
}

void BlueZBluetoothCentral::characteristicChanged(const std::string& path, const BlueZProperties& changed) {
    const auto value = blueZBytes(changed, "Value");
    if (!value) return;
    // Values count only from a device this central has connected.
    std::vector<std::shared_ptr<BlueZBluetoothPeripheral>> connected;
    {
        std::lock_guard lock(mutex_);
        // A characteristic's path lies below its device's path, which is how the peripheral is
        // found. The call itself waits until the lock is released.
        for (const auto& [devicePath, p] : peripherals_)
            if (blueZPathWithin(path, devicePath)) connected.push_back(p);
    }
    for (const auto& p : connected)
        if (p->state() == BluetoothPeripheralState::Connected) p->valueNotified(path, *value);
}

std::vector<BlueZGattService> BlueZBluetoothCentral::servicesBelow(const std::string& devicePath) const {
    std::lock_guard lock(mutex_);
    std::vector<BlueZGattService> found;
    // Services whose UUID did not parse are left out, so callers need not check.
    for (const auto& [path, service] : services_)
        if (blueZPathWithin(path, devicePath) && service.uuid.isValid()) found.push_back(service);
    return found;  // in path order, which is handle order
}

std::vector<BlueZGattCharacteristic> BlueZBluetoothCentral::characteristicsBelow(const std::string& servicePath) const {
    std::lock_guard lock(mutex_);
    std::vector<BlueZGattCharacteristic> found;
    for (const auto& [path, c] : characteristics_)
        if (c.servicePath == servicePath && c.uuid.isValid()) found.push_back(c);
    return found;
}

// Returns a copy, so the caller can use it after the lock is gone and the entry has changed.
std::optional<BlueZDevice> BlueZBluetoothCentral::device(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(path);
    if (it == devices_.end()) return std::nullopt;
    return it->second;
}

// Gives the one peripheral object for a device, making it on first need. The caller holds mutex_.
// Reusing the object matters because owners keep it and ownPeripheral compares by pointer.
std::shared_ptr<BlueZBluetoothPeripheral> BlueZBluetoothCentral::peripheralForLocked(const BlueZDevice& device) {
    auto& slot = peripherals_[device.path];
    if (!slot) {
        const auto adapter = adapters_.find(device.adapterPath);
        // If the adapter is not in the copy, its path takes the place of its address in the
        // identifier.
        const std::string adapterAddress = adapter == adapters_.end() ? device.adapterPath : adapter->second.address;
        const std::string identifier = identifierFor(adapterAddress, device.address);
        // A peripheral the owner retrieved before BlueZ listed the device stays the one object.
        if (auto it = unbound_.find(identifier); it != unbound_.end()) {
            slot = it->second;
            slot->bindDevice(device.path);
            unbound_.erase(it);
        } else {
            slot = std::make_shared<BlueZBluetoothPeripheral>(weak_from_this(), device.path, identifier);
        }
    }
    // Brought up to date on every call, for reused objects as well; a missing signal strength
    // leaves the last one in place.
    slot->setName(device.name);
    if (device.rssi) slot->setRSSI(*device.rssi);
    return slot;
}

// Returns the peripheral as this central's own type, or null if it is of another kind or not held
// here. Comparing pointers matters: another central's object may have the same path and
// identifier.
std::shared_ptr<BlueZBluetoothPeripheral> BlueZBluetoothCentral::ownPeripheral(
    const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    auto own = std::dynamic_pointer_cast<BlueZBluetoothPeripheral>(peripheral);
    if (!own) return nullptr;
    std::lock_guard lock(mutex_);
    if (auto it = peripherals_.find(own->devicePath()); it != peripherals_.end() && it->second == own) return own;
    auto it = unbound_.find(own->identifier());
    return it != unbound_.end() && it->second == own ? own : nullptr;
}

// ---------------------------------------------------------------- scanning

void BlueZBluetoothCentral::scanForPeripheralsWithServices(const std::vector<BluetoothUUID>& serviceUUIDs,
                                                           bool allowDuplicates) {
    {
        std::lock_guard lock(mutex_);
        // A scan asked for before the adapter is on is dropped, not kept for later; the owner has
        // to ask again on PoweredOn.
        if (state_ != BluetoothCentralState::PoweredOn) return;
        scanning_ = true;
        allowDuplicates_ = allowDuplicates;
        scanServices_ = serviceUUIDs;
        // Each scan starts afresh, so a device reported in the last one is reported again. All of
        // this is set before discovery starts, so that its first signals find the scan in place.
        seenThisScan_.clear();
    }
    startDiscovery(serviceUUIDs, allowDuplicates);
}

bool BlueZBluetoothCentral::isScanning() const {
    std::lock_guard lock(mutex_);
    return scanning_;
}

void BlueZBluetoothCentral::advertised(const std::string& devicePath) {
    std::shared_ptr<BlueZBluetoothPeripheral> peripheral;
    Dictionary record;
    int rssi = BluetoothPeripheral::kRSSIUnavailable;
    {
        std::lock_guard lock(mutex_);
        if (!scanning_) return;
        auto it = devices_.find(devicePath);
        // Devices of other adapters are in the copy too, but do not belong to this scan.
        if (it == devices_.end() || it->second.adapterPath != adapterPath_) return;
        const auto& device = it->second;
        if (!wanted(scanServices_, device.uuids)) return;
        // Comes after the filter on purpose: a device turned away for missing UUIDs is not marked
        // as seen and can still be reported once they arrive. With duplicates allowed the set is
        // not touched.
        if (!allowDuplicates_ && !seenThisScan_.insert(devicePath).second) return;
        peripheral = peripheralForLocked(device);
        Array services;
        for (const auto& uuid : device.uuids) services.push_back(Value(std::make_shared<BluetoothUUID>(uuid)));
        record.set(kCBAdvDataServiceUUIDs, Value(std::move(services)));
        if (device.name) record.set(kCBAdvDataLocalName, Value(*device.name));
        record.set(kCBAdvDataIsConnectable, Value(true));
        rssi = device.rssi.value_or(BluetoothPeripheral::kRSSIUnavailable);
    }
    if (auto delegate = delegate_.lock()) delegate->centralManagerDidDiscoverPeripheral(*this, peripheral, record, rssi);
}

// ---------------------------------------------------------------- look-ups

std::vector<std::shared_ptr<BluetoothPeripheral>> BlueZBluetoothCentral::retrievePeripheralsWithIdentifiers(
    const std::vector<std::string>& identifiers) {
    // Answers in the order asked. Text that is not a UUID is skipped, and every valid identifier
    // yields a peripheral, even for a device never seen. Without an adapter the result is empty,
    // because identifiers depend on its address.
    std::vector<std::shared_ptr<BluetoothPeripheral>> found;
    std::lock_guard lock(mutex_);
    const auto adapter = adapters_.find(adapterPath_);
    if (adapter == adapters_.end()) return found;
    for (const auto& wantedIdentifier : identifiers) {
        // identifierFor writes upper case and the comparison below is by text, so lower-case input
        // would never match without this.
        const std::string identifier = upper(wantedIdentifier);
        uuid_t parsed;
        if (uuid_parse(identifier.c_str(), parsed) != 0) continue;
        std::shared_ptr<BlueZBluetoothPeripheral> peripheral;
        // A device BlueZ holds (bonded, or seen lately).
        for (const auto& [path, device] : devices_) {
            if (device.adapterPath != adapterPath_) continue;
            // An identifier is a hash and cannot be turned back into an address, so each device's
            // own is worked out and compared.
            if (identifierFor(adapter->second.address, device.address) != identifier) continue;
            peripheral = peripheralForLocked(device);
            break;
        }
        // One BlueZ has forgotten: the object it had, else one without a
        // device, which a connect finds again by scanning.
        if (!peripheral)
            for (const auto& [path, p] : peripherals_)
                if (p->identifier() == identifier && blueZPathWithin(path, adapterPath_)) peripheral = p;
        if (!peripheral) {
            // Kept under its identifier, so asking twice gives the same object. When BlueZ lists
            // the device, peripheralForLocked binds this object to it and removes it from here.
            auto& slot = unbound_[identifier];
            if (!slot) slot = std::make_shared<BlueZBluetoothPeripheral>(weak_from_this(), "", identifier);
            peripheral = slot;
        }
        found.push_back(peripheral);
    }
    return found;
}

std::vector<std::shared_ptr<BluetoothPeripheral>> BlueZBluetoothCentral::retrieveConnectedPeripheralsWithServices(
    const std::vector<BluetoothUUID>& serviceUUIDs) {
    // Covers devices connected to BlueZ by anyone, not just through this central, as long as they
    // are on the adapter in use.
    std::vector<std::shared_ptr<BluetoothPeripheral>> found;
    std::lock_guard lock(mutex_);
    for (const auto& [path, device] : devices_) {
        if (device.adapterPath != adapterPath_ || !device.connected) continue;
        // The UUIDs of the device and those of its services found below it are pooled, so a
        // service missing from the device's own list still satisfies the filter.
        std::vector<BluetoothUUID> offered = device.uuids;
        for (const auto& [servicePath, service] : services_)
            if (blueZPathWithin(servicePath, path)) offered.push_back(service.uuid);
        if (wanted(serviceUUIDs, offered)) found.push_back(peripheralForLocked(device));
    }
    return found;
}

}  // namespace platform
