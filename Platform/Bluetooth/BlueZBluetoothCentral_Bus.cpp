// The D-Bus side of BlueZBluetoothCentral: the match rules, the object
// manager read, and the copy of message contents into plain values. Runs on
// the bus thread; every result is posted to the central's queue, where the
// central is locked only if it still lives.
#include "Platform/Bluetooth/BlueZBluetoothCentral.h"

#include "Platform/Bluetooth/BlueZBus.h"
#include "Platform/Logging/Log.h"

#include <sdbus-c++/sdbus-c++.h>

namespace platform {

namespace {

using VariantMap = std::map<std::string, sdbus::Variant>;
using InterfaceMap = std::map<std::string, VariantMap>;
using ManagedObjects = std::map<sdbus::ObjectPath, InterfaceMap>;

// Converts one D-Bus value by testing for its exact wire type, as a variant holding an int16 does
// not count as holding an int32. All integer widths handled here widen to int64, so readers need
// only one integer case: an int16 of -60 stays -60, and a uint32 of 4294967295 stays positive.
// Object paths become plain strings. A type not tested here, such as a dictionary, gives
// monostate.
BlueZValue valueOf(const sdbus::Variant& v) {
    if (v.containsValueOfType<bool>()) return v.get<bool>();
    if (v.containsValueOfType<std::int16_t>()) return std::int64_t{v.get<std::int16_t>()};
    if (v.containsValueOfType<std::uint16_t>()) return std::int64_t{v.get<std::uint16_t>()};
    if (v.containsValueOfType<std::int32_t>()) return std::int64_t{v.get<std::int32_t>()};
    if (v.containsValueOfType<std::uint32_t>()) return std::int64_t{v.get<std::uint32_t>()};
    if (v.containsValueOfType<std::string>()) return v.get<std::string>();
    if (v.containsValueOfType<sdbus::ObjectPath>()) return std::string(v.get<sdbus::ObjectPath>());
    if (v.containsValueOfType<std::vector<std::string>>()) return v.get<std::vector<std::string>>();
    if (v.containsValueOfType<std::vector<std::uint8_t>>()) return Bytes(v.get<std::vector<std::uint8_t>>());
    return std::monostate{};
}

// A property whose type valueOf does not handle keeps its key, with monostate as the value, so a
// key being present does not mean it has a usable value.
BlueZProperties propertiesOf(const VariantMap& variants) {
    BlueZProperties properties;
    for (const auto& [key, value] : variants) properties[key] = valueOf(value);
    return properties;
}

BlueZInterfaces interfacesOf(const InterfaceMap& interfaces) {
    BlueZInterfaces result;
    for (const auto& [name, variants] : interfaces) result[name] = propertiesOf(variants);
    return result;
}

// Posts `f(central)` to the central's queue, if the central still lives then.
template <typename F>
void deliver(const std::shared_ptr<TaskQueue>& queue, const std::weak_ptr<BlueZBluetoothCentral>& weak, F f) {
    // The weak pointer is locked on the queue, not when posting, so a central destroyed in between
    // just drops the result. The lock also keeps it alive while `f` runs. `f` must own its data,
    // because it runs after the bus callback that made it may have returned.
    queue->post([weak, f = std::move(f)]() mutable {
        if (auto self = weak.lock()) f(*self);
    });
}

}  // namespace

// Also returns null when `queue` is null. start() is called here and not in the constructor
// because weak_from_this() is empty until a shared_ptr owns the object, and with an empty pointer
// deliver would drop every result.
std::shared_ptr<BlueZBluetoothCentral> BlueZBluetoothCentral::make(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                                   std::shared_ptr<TaskQueue> queue) {
    auto bus = BlueZBus::open();
    if (!bus || !queue) return nullptr;
    std::shared_ptr<BlueZBluetoothCentral> central(
        new BlueZBluetoothCentral(std::move(delegate), std::move(queue), std::move(bus)));
    central->start();
    return central;
}

// `work` gets a weak pointer so that waiting bus work does not keep the central alive. It runs
// later on the bus thread, so callers capture copies of what they need, not `this`.
void BlueZBluetoothCentral::onBus(std::function<void(BlueZBus&, std::weak_ptr<BlueZBluetoothCentral>)> work) {
    bus_->post([weak = weak_from_this(), work = std::move(work)](BlueZBus& bus) { work(bus, weak); });
}

void BlueZBluetoothCentral::start() {
    // The handlers hold the queue themselves, since they may run when the central is already gone.
    auto queue = queue_;
    onBus([queue](BlueZBus& bus, std::weak_ptr<BlueZBluetoothCentral> weak) {
        // Only org.bluez's own signals: another client cannot pose as BlueZ.
        bus.addMatch("type='signal',sender='org.bluez',path='/',interface='org.freedesktop.DBus.ObjectManager'",
                     [queue, weak](sdbus::Message& message) {
                         sdbus::ObjectPath path;
                         // The match names no member, so both object manager signals arrive here
                         // and are told apart by name. Arguments must be read in the order and
                         // with the types they were sent.
                         if (message.getMemberName() == "InterfacesAdded") {
                             InterfaceMap interfaces;
                             message >> path >> interfaces;
                             deliver(queue, weak, [path = std::string(path), added = interfacesOf(interfaces)](
                                                      BlueZBluetoothCentral& c) { c.interfacesAdded(path, added); });
                         } else if (message.getMemberName() == "InterfacesRemoved") {
                             std::vector<std::string> interfaces;
                             message >> path >> interfaces;
                             deliver(queue, weak, [path = std::string(path), interfaces](BlueZBluetoothCentral& c) {
                                 c.interfacesRemoved(path, interfaces);
                             });
                         }
                     });
        bus.addMatch(
            "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
            "member='PropertiesChanged',path_namespace='/org/bluez'",
            [queue, weak](sdbus::Message& message) {
                std::string interface;
                VariantMap changed;
                // The signal's third argument, the names of properties invalidated without a new
                // value, is not read; only properties sent with a value are passed on. The
                // object's path comes from the message header, not its arguments.
                message >> interface >> changed;
                deliver(queue, weak,
                        [path = message.getPath(), interface, changed = propertiesOf(changed)](
                            BlueZBluetoothCentral& c) { c.propertiesChanged(path, interface, changed); });
            });
        // This signal comes from the bus daemon itself, hence the different sender; arg0 limits it
        // to BlueZ's name.
        bus.addMatch(
            "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
            "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.bluez'",
            [queue, weak](sdbus::Message& message) {
                std::string name, oldOwner, newOwner;
                message >> name >> oldOwner >> newOwner;
                // An empty new owner means the name was released. A restart of BlueZ thus normally
                // gives false, then true.
                deliver(queue, weak, [present = !newOwner.empty()](BlueZBluetoothCentral& c) {
                    c.ownerChanged(present);
                });
            });
    });
    // Posted after the matches, so that an object appearing around the time of the read is not
    // missed between list and signals. The same object may therefore arrive both ways.
    listObjects();
}

void BlueZBluetoothCentral::listObjects() {
    auto queue = queue_;
    onBus([queue](BlueZBus& bus, std::weak_ptr<BlueZBluetoothCentral> weak) {
        bus.proxy("/")
            .callMethodAsync("GetManagedObjects")
            .onInterface("org.freedesktop.DBus.ObjectManager")
            .uponReplyInvoke([queue, weak](const sdbus::Error* error, ManagedObjects objects) {
                // On an error `objects` holds nothing useful, so only the error's name is passed
                // on and no empty list is reported.
                if (error) {
                    deliver(queue, weak, [name = error->getName()](BlueZBluetoothCentral& c) { c.busFailed(name); });
                    return;
                }
                std::map<std::string, BlueZInterfaces> listed;
                for (const auto& [path, interfaces] : objects) listed[path] = interfacesOf(interfaces);
                deliver(queue, weak, [listed = std::move(listed)](BlueZBluetoothCentral& c) { c.objectsListed(listed); });
            });
    });
}

// Takes mutex_ itself, so callers must not hold it. The adapter path is copied under the lock and
// the bus work uses only that copy. Without an adapter nothing is sent.
void BlueZBluetoothCentral::startDiscovery(std::vector<BluetoothUUID> services, bool allowDuplicates) {
    std::string adapter;
    {
        std::lock_guard lock(mutex_);
        adapter = adapterPath_;
    }
    if (adapter.empty()) return;
    onBus([adapter, services = std::move(services), allowDuplicates](BlueZBus& bus,
                                                                     std::weak_ptr<BlueZBluetoothCentral>) {
        std::vector<std::string> uuids;
        // An empty `services` gives an empty UUID list, which does not restrict discovery by
        // service.
        for (const auto& uuid : services) uuids.push_back(blueZUUIDText(uuid));
        VariantMap filter{{"UUIDs", sdbus::Variant(uuids)},
                          {"Transport", sdbus::Variant(std::string("le"))},
                          {"DuplicateData", sdbus::Variant(allowDuplicates)}};
        auto* busPointer = &bus;
        bus.proxy(adapter)
            .callMethodAsync("SetDiscoveryFilter")
            .onInterface(kBlueZAdapterInterface)
            .withArguments(filter)
            .uponReplyInvoke([busPointer, adapter](const sdbus::Error* error) {
                // StartDiscovery is sent from this reply so that the filter is settled before
                // discovery begins. A refused filter is only logged, and discovery is still
                // started.
                if (error) logDebug("BlueZ: " + adapter + " SetDiscoveryFilter: " + error->getName());
                // The proxy belongs to the bus, which runs this reply: it is still there.
                busPointer->proxy(adapter)
                    .callMethodAsync("StartDiscovery")
                    .onInterface(kBlueZAdapterInterface)
                    .uponReplyInvoke([adapter](const sdbus::Error* error) {
                        if (error) logDebug("BlueZ: " + adapter + " StartDiscovery: " + error->getName());
                    });
            });
    });
}

void BlueZBluetoothCentral::stopScan() {
    {
        // The lock ends with this block because stopDiscovery takes the same non-recursive mutex.
        // scanning_ is cleared even when a search keeps discovery running, so with one entry in
        // searching_ the scan counts as stopped while the adapter goes on discovering.
        std::lock_guard lock(mutex_);
        if (!scanning_) return;
        scanning_ = false;
        // A connection still looking for its device keeps the discovery on.
        if (!searching_.empty()) return;
    }
    stopDiscovery();
}

// Sends StopDiscovery without looking at scanning_ or searching_; the caller decides whether
// discovery is still needed. Like startDiscovery, it must be called without mutex_ held.
void BlueZBluetoothCentral::stopDiscovery() {
    std::string adapter;
    {
        std::lock_guard lock(mutex_);
        adapter = adapterPath_;
    }
    if (adapter.empty()) return;
    onBus([adapter](BlueZBus& bus, std::weak_ptr<BlueZBluetoothCentral>) {
        bus.proxy(adapter)
            .callMethodAsync("StopDiscovery")
            .onInterface(kBlueZAdapterInterface)
            .uponReplyInvoke([adapter](const sdbus::Error* error) {
                // A failure is only logged and does not reach the central, whose own scan state
                // has no part in this reply.
                if (error) logDebug("BlueZ: " + adapter + " StopDiscovery: " + error->getName());
            });
    });
}

}  // namespace platform
