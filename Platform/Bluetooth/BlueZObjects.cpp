/*
 * Translates between BlueZ's D-Bus vocabulary and the platform's own Bluetooth types. Property
 * reads share one typed look-up; the other functions turn UUIDs into text, flag names into
 * property bits and object paths into a containment test. The results depend on the arguments
 * alone.
 */
#include "Platform/Bluetooth/BlueZObjects.h"

#include "Platform/Bluetooth/BluetoothCharacteristic.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// T must be exactly one of BlueZValue's alternatives, since get_if does no conversion: a number
// stored as std::int64_t is found by blueZInteger but not by blueZBool.
template <typename T>
std::optional<T> lookUp(const BlueZProperties& properties, const std::string& key) {
    const auto it = properties.find(key);
    if (it == properties.end()) return std::nullopt;
    if (const auto* value = std::get_if<T>(&it->second)) return *value;
    return std::nullopt;
}

}  // namespace

std::optional<bool> blueZBool(const BlueZProperties& p, const std::string& key) { return lookUp<bool>(p, key); }
std::optional<std::int64_t> blueZInteger(const BlueZProperties& p, const std::string& key) {
    return lookUp<std::int64_t>(p, key);
}
std::optional<std::string> blueZText(const BlueZProperties& p, const std::string& key) {
    return lookUp<std::string>(p, key);
}
std::optional<std::vector<std::string>> blueZTexts(const BlueZProperties& p, const std::string& key) {
    return lookUp<std::vector<std::string>>(p, key);
}
std::optional<Bytes> blueZBytes(const BlueZProperties& p, const std::string& key) { return lookUp<Bytes>(p, key); }

std::string blueZUUIDText(const BluetoothUUID& uuid) {
    std::string hex = hexFromBytes(uuid.data());
    // Four digits must grow to eight first, so that the next step can add the 24 base digits:
    // FFA0, 0000FFA0, then 32 digits. An empty UUID passes neither step and gives an empty string.
    if (hex.size() == 4) hex = "0000" + hex;
    if (hex.size() == 8) hex += "00001000800000805F9B34FB";
    if (hex.size() != 32) return "";
    std::string text = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
                       "-" + hex.substr(20);
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Flag names outside the table add no bit, and a repeated name counts once: "read" with "notify"
// gives 0x02 | 0x10 = 0x12.
unsigned blueZCharacteristicProperties(const std::vector<std::string>& flags) {
    static const std::pair<const char*, unsigned> kFlags[] = {
        {"read", BluetoothCharacteristic::Read},
        {"write-without-response", BluetoothCharacteristic::WriteWithoutResponse},
        {"write", BluetoothCharacteristic::Write},
        {"notify", BluetoothCharacteristic::Notify},
    };
    unsigned properties = 0;
    for (const auto& [flag, bit] : kFlags)
        if (std::find(flags.begin(), flags.end(), flag) != flags.end()) properties |= bit;
    return properties;
}

bool blueZPathWithin(const std::string& path, const std::string& parent) {
    if (parent.empty() || path.compare(0, parent.size(), parent) != 0) return false;
    // The boundary check keeps /org/bluez/hci10 from counting as below /org/bluez/hci1: the prefix
    // matches, but the next character is 0, not a slash.
    return path.size() == parent.size() || path[parent.size()] == '/';
}

}  // namespace platform
