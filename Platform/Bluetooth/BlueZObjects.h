// BlueZ's objects as a central keeps them: the adapter, devices, GATT
// services and characteristics BlueZ has published, read from its object
// manager and kept current from its signals. Property values are copied out
// of D-Bus messages on the bus thread into these plain types and applied on
// the central's queue. Plain values.
#pragma once

#include "Platform/Bluetooth/BluetoothUUID.h"
#include "Platform/Records/Hex.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

inline constexpr const char* kBlueZAdapterInterface = "org.bluez.Adapter1";
inline constexpr const char* kBlueZDeviceInterface = "org.bluez.Device1";
inline constexpr const char* kBlueZServiceInterface = "org.bluez.GattService1";
inline constexpr const char* kBlueZCharacteristicInterface = "org.bluez.GattCharacteristic1";

// One property value of the kinds the central reads; anything else is kept
// as monostate and ignored.
using BlueZValue = std::variant<std::monostate, bool, std::int64_t, std::string, std::vector<std::string>, Bytes>;
using BlueZProperties = std::map<std::string, BlueZValue>;
// Interface name to its properties.
using BlueZInterfaces = std::map<std::string, BlueZProperties>;

struct BlueZAdapter {
    std::string path;
    std::string address;
    bool powered = false;
};

struct BlueZDevice {
    std::string path;
    std::string adapterPath;
    std::string address;
    std::optional<std::string> name;
    std::optional<int> rssi;
    std::vector<BluetoothUUID> uuids;
    bool connected = false;
    bool servicesResolved = false;
};

struct BlueZGattService {
    std::string path;
    std::string devicePath;
    BluetoothUUID uuid;
};

struct BlueZGattCharacteristic {
    std::string path;
    std::string servicePath;
    BluetoothUUID uuid;
    unsigned properties = 0;  // BluetoothCharacteristic::Property bits
};

// Typed look-ups in a property set: absent or of another kind gives nullopt.
std::optional<bool> blueZBool(const BlueZProperties& properties, const std::string& key);
std::optional<std::int64_t> blueZInteger(const BlueZProperties& properties, const std::string& key);
std::optional<std::string> blueZText(const BlueZProperties& properties, const std::string& key);
std::optional<std::vector<std::string>> blueZTexts(const BlueZProperties& properties, const std::string& key);
std::optional<Bytes> blueZBytes(const BlueZProperties& properties, const std::string& key);

// The 128-bit lower-case form BlueZ uses ("0000ffa0-0000-1000-8000-00805f9b34fb").
std::string blueZUUIDText(const BluetoothUUID& uuid);
// The characteristic property bits of BlueZ's "Flags" list.
unsigned blueZCharacteristicProperties(const std::vector<std::string>& flags);
// True when `path` is `parent` or lies below it.
bool blueZPathWithin(const std::string& path, const std::string& parent);

}  // namespace platform
