/*
 * Asks bluetoothd for its whole object tree and filters it down to one adapter's paired devices.
 * read() opens the bus connection when there is none, makes the call, then walks the answer; on a
 * failure it returns the empty list after telling report(), which logs changes of outcome. The
 * connection, the proxy and the last outcome persist between reads, without a lock.
 */
#include "Platform/Accessory/BlueZPairedDeviceReader.h"

#include "Platform/Logging/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

namespace platform {

namespace {

constexpr auto kCallTimeout = std::chrono::seconds(2);
constexpr const char* kDeviceInterface = "org.bluez.Device1";

using VariantMap = std::map<std::string, sdbus::Variant>;
using InterfaceMap = std::map<std::string, VariantMap>;
using ManagedObjects = std::map<sdbus::ObjectPath, InterfaceMap>;

template <class T>
std::optional<T> property(const VariantMap& properties, const char* name) {
    auto it = properties.find(name);
    // The type is checked first because get() throws on a mismatch, and read() uses this outside
    // its try block.
    if (it == properties.end() || !it->second.containsValueOfType<T>()) return std::nullopt;
    return it->second.get<T>();
}

// Upper case is what ba2str gives for the open links, so one device has the same text in both
// lists. The unsigned char matters: toupper is undefined for most negative values.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

BlueZPairedDeviceReader::BlueZPairedDeviceReader() = default;

BlueZPairedDeviceReader::~BlueZPairedDeviceReader() {
    proxy_.reset();  // before the connection it belongs to
    connection_.reset();
}

void BlueZPairedDeviceReader::report(bool ok, const std::string& why) {
    // lastOk_ starts true, so a first success is silent; success, failure, failure, success logs
    // two lines.
    if (ok == lastOk_) return;
    lastOk_ = ok;
    logDebug(ok ? std::string("Bluetooth classic: reading BlueZ's paired devices")
                : "Bluetooth classic: BlueZ's paired devices unreadable (" + why + ")");
}

std::vector<RfcommPairedDevice> BlueZPairedDeviceReader::read(const std::string& adapterPath) {
    std::vector<RfcommPairedDevice> out;
    ManagedObjects objects;
    try {
        if (!connection_) {
            connection_ = sdbus::createSystemBusConnection();
            proxy_ = sdbus::createProxy(*connection_, "org.bluez", "/");
        }
        proxy_->callMethod("GetManagedObjects")
            .onInterface("org.freedesktop.DBus.ObjectManager")
            .withTimeout(kCallTimeout)
            .storeResultsTo(objects);
    } catch (const std::exception& e) {
        // D-Bus errors carry a name that identifies the cause; other exceptions have just their
        // text.
        const auto* error = dynamic_cast<const sdbus::Error*>(&e);
        report(false, error ? error->getName() : std::string(e.what()));
        // bluetoothd not (yet) there keeps the connection; anything else opens it again next time.
        if (!error || error->getName() != "org.freedesktop.DBus.Error.ServiceUnknown") {
            proxy_.reset();
            connection_.reset();
        }
        return out;
    }
    report(true, {});
    for (const auto& [path, interfaces] : objects) {
        auto device = interfaces.find(kDeviceInterface);
        if (device == interfaces.end()) continue;
        const auto& properties = device->second;
        // A value of an unexpected type reads as absent.
        const auto adapter = property<sdbus::ObjectPath>(properties, "Adapter");
        const auto address = property<std::string>(properties, "Address");
        const bool paired = property<bool>(properties, "Paired").value_or(false) ||
                            property<bool>(properties, "Bonded").value_or(false);
        // The tree covers all of BlueZ's adapters, so a device paired with hci1 is dropped when
        // hci0 is asked for.
        if (!paired || !address || !adapter || std::string(*adapter) != adapterPath) continue;
        out.push_back({upper(*address), property<std::string>(properties, "Name").value_or("")});
    }
    return out;
}

}  // namespace platform
