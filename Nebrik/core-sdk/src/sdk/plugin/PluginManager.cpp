/*
 * Turns a device number into an initialised reader plug-in in two stages. Construction filters the
 * known class names through the process-wide class table and keeps the device numbers whose class
 * survived. Later, initialize looks a number up in that map, checks the connection type and the
 * mode, calls the factory and then one of the plug-in's init forms. The class table has a lock of
 * its own; where both locks are needed, lock_ is taken first and the table's lock second, so keep
 * that order.
 */
#include "Nebrik/core-sdk/src/sdk/plugin/PluginManager.h"

#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/plugin/CoreTerminalConnector.h"
#include "Nebrik/core-sdk/src/sdk/plugin/Plugin.h"
#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <algorithm>

namespace trovix {

namespace {

// Links the number a caller passes to the class name used as the key into the class table and to
// the name shown to users.
struct DeviceRow {
    int number;
    const char* className;
    const char* displayName;
};

// Listing a class here does not make it available: the constructor also needs it in kPluginNames
// and in the class table. Nodevice is not in kPluginNames, so number 0 never enters the map the
// constructor builds.
constexpr DeviceRow kDevices[] = {
    {0, "Nodevice", "Nodevice"}, {1, "Tuskin", "Tuskin"},           {2, "Vesper", "Vesper"},
    {3, "Dspread", "Pellam BT"}, {4, "DERovDevice", "Pellam/Orrin"}, {5, "Incredist", "Incredist"},
};

constexpr int kErrorDeviceNotSupported = 1;

// A function-local static is created on first use, so the lock is ready even for calls made during
// static initialisation elsewhere.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared span, so callers hold tableLock() for as long as they read
// or assign it.
std::span<const PluginClass>& installedTable() {
    static std::span<const PluginClass> table = PluginManager::productClassTable();
    return table;
}

// Keeps empty parts: an empty text gives one empty string, and a trailing separator adds one at
// the end. For "Tuskin,Vesper" the separator is at 6, so the first part is characters 0 to 5 and
// the next search starts at 7.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

void PluginManager::installClassTable(std::span<const PluginClass> table) {
    std::lock_guard<std::mutex> guard(tableLock());
    installedTable() = table;
}

// Returns a copy of the span, not of the rows, so callers can walk the table after the lock is
// released.
std::span<const PluginClass> PluginManager::classTable() {
    std::lock_guard<std::mutex> guard(tableLock());
    return installedTable();
}

// The pointer refers to a row in the table's own storage, so it stays valid only while that table
// lives. Null means no such class.
const PluginClass* PluginManager::findClass(std::string_view name) {
    for (const auto& row : classTable()) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Names must be pruned before the device map is built, because the map takes only names still in
// the list. With a table holding just Vesper, the list shrinks from five names to one and the map
// becomes {2: "Vesper"}.
PluginManager::PluginManager() {
    arrayAllPlugins_ = split(kPluginNames, ',');
    checkClassExists();
    for (const auto& row : kDevices) {
        if (std::find(arrayAllPlugins_.begin(), arrayAllPlugins_.end(), row.className) != arrayAllPlugins_.end()) {
            supportedDevices_[row.number] = row.className;
        }
    }
}

PluginManager::~PluginManager() = default;

void PluginManager::checkClassExists() {
    std::lock_guard<std::mutex> guard(lock_);
    isClass(arrayAllPlugins_);
}

// Walks a copy because erasing from the list being iterated would invalidate the loop. A row with
// a null factory counts as missing.
void PluginManager::isClass(std::vector<std::string>& names) {
    const std::vector<std::string> copy = names;
    for (const auto& name : copy) {
        const PluginClass* found = findClass(name);
        if (!found || !found->make) std::erase(names, name);
    }
}

// Works on a snapshot of the devices and the mode, so the class lookups run without lock_. The
// result is keyed by class name, so two numbers mapped to one class give one entry. Device 4, for
// example, appears as "DERovDevice" -> "Pellam/Orrin".
std::map<std::string, std::string> PluginManager::getPaymentDevices() const {
    std::map<int, std::string> devices;
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        devices = supportedDevices_;
        mode = mode_;
    }
    std::map<std::string, std::string> payment;
    for (const auto& [number, className] : devices) {
        if ((checkIfTestplugin(className) && mode == 0) || className == "Powa") continue;
        // A class outside kDevices, possible after setSupportedDevices, is shown under its class
        // name.
        payment[className] = displayNameForClass(className).value_or(className);
    }
    return payment;
}

void PluginManager::initialize(const std::shared_ptr<CoreTerminalConnector>& terminal,
                               const std::optional<std::string>& address, int device, int connectionType) {
    if (!terminal) return;
    std::optional<std::string> className;
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Stored before the checks below, because the debug-mode refusal reaches the terminal
        // through this field.
        terminalConnector_ = terminal;
        const auto found = supportedDevices_.find(device);
        if (found != supportedDevices_.end()) className = found->second;
        mode = mode_;
    }
    // Runs before the request is checked, so a refused request also leaves the terminal without
    // its former plug-in.
    terminal->releaseResources();

    // A connection type the bridge does not know is refused like an unknown
    // device: no plug-in would know what to open.
    const bool knownConnection = connectionType >= 0 && connectionType <= kLastConnectionType;
    // The class is looked up again here because the table or the device map may have been replaced
    // since construction.
    const PluginClass* pluginClass = className ? findClass(*className) : nullptr;
    if (!pluginClass || !pluginClass->make || !knownConnection) {
        terminal->sendMessageToQueue(CoreRequestType::DEVICE_ERROR, "error", kErrorDeviceNotSupported);
        return;
    }
    // This refusal carries a text for the user, so it takes the message route instead of the plain
    // device error.
    if (pluginClass->isTestPlugin && mode == 0) {
        sendDeviceNotSupportedMessage(kDebugModeRequired);
        return;
    }

    auto plugin = pluginClass->make();
    if (!plugin) {
        terminal->sendMessageToQueue(CoreRequestType::DEVICE_ERROR, "error", kErrorDeviceNotSupported);
        return;
    }
    {
        // Published before any init form runs, so code called back from the plug-in already finds
        // it in currentDevice().
        std::lock_guard<std::mutex> guard(lock_);
        currentDevice_ = plugin;
    }
    // The plug-in's own answer picks the init form; the caller's connectionType is only passed
    // along for types 3 and 4. A plug-in that keeps the default answer of -1 gets the plain init.
    const int type = plugin->getDeviceConnectionType();
    if (type == 0) {
        makeCentralManager();
        plugin->initWithAddress(terminal, address);
    } else if (type == 3 || type == 4) {
        makeCentralManager();
        plugin->initWithAddressWithConnectionType(terminal, address, connectionType);
    } else {
        plugin->init(terminal);
    }
}

// The manager must already be owned by a shared_ptr, otherwise weak_from_this() gives the central
// an empty delegate. The central is built before lock_ is taken.
void PluginManager::makeCentralManager() {
    auto scheduler = platform::Scheduler::current();
    // The central reports on the main queue; the queue keeps its scheduler.
    std::shared_ptr<platform::TaskQueue> mainQueue(scheduler, &scheduler->mainQueue());
    auto central = platform::BluetoothCentral::make(weak_from_this(), std::move(mainQueue));
    std::lock_guard<std::mutex> guard(lock_);
    BTCentralManager_ = std::move(central);
}

// Only logs; no state change starts or stops a plug-in. The switch has no default, so compilers
// can warn when a state is added.
void PluginManager::centralManagerDidUpdateState(platform::BluetoothCentral& central) {
    using State = platform::BluetoothCentralState;
    switch (central.state()) {
    case State::Unknown:
        platform::logInfo("CoreBluetooth BLE state is unknown");
        return;
    case State::Resetting:
        platform::logInfo("CoreBluetooth BLE hardware is resetting");
        return;
    case State::Unsupported:
        platform::logInfo("CoreBluetooth BLE hardware is unsupported on this platform");
        return;
    case State::Unauthorized:
        platform::logInfo("CoreBluetooth BLE state is unauthorized");
        return;
    case State::PoweredOff:
        platform::logInfo("CoreBluetooth BLE hardware is powered off");
        return;
    case State::PoweredOn:
        platform::logInfo("CoreBluetooth BLE hardware is powered on and ready");
        return;
    }
}

// Promotes the weak terminal under the lock and calls it after release. If the terminal is gone,
// the message is dropped.
void PluginManager::sendDeviceNotSupportedMessage(const std::string& message) {
    std::shared_ptr<CoreTerminalConnector> terminal;
    {
        std::lock_guard<std::mutex> guard(lock_);
        terminal = terminalConnector_.lock();
    }
    if (!terminal) return;
    terminal->sendDeviceNotSupportedError(std::make_shared<platform::Dictionary>(
        platform::Dictionary{{"error", platform::Value(static_cast<std::int64_t>(kErrorDeviceNotSupported))},
                             {"message", platform::Value(message)}}));
}

// A class missing from the table answers false, the same as a real reader.
bool PluginManager::checkIfTestplugin(const std::string& className) {
    const PluginClass* found = findClass(className);
    return found && found->isTestPlugin;
}

bool PluginManager::checkIfAccessoryplugin(const std::string& className) {
    const PluginClass* found = findClass(className);
    return found && found->isAccessory;
}

// Applies to later listings and initialisations; a plug-in already made is not touched.
void PluginManager::setMode(int mode) {
    std::lock_guard<std::mutex> guard(lock_);
    mode_ = mode;
}

int PluginManager::getMode() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mode_;
}

std::vector<std::string> PluginManager::arrayAllPlugins() const {
    std::lock_guard<std::mutex> guard(lock_);
    return arrayAllPlugins_;
}

std::shared_ptr<Plugin> PluginManager::currentDevice() const {
    std::lock_guard<std::mutex> guard(lock_);
    return currentDevice_;
}

std::map<int, std::string> PluginManager::supportedDevices() const {
    std::lock_guard<std::mutex> guard(lock_);
    return supportedDevices_;
}

// Names are not checked here. One without a class in the table can still be listed by
// getPaymentDevices, but initialize answers it with device error 1.
void PluginManager::setSupportedDevices(std::map<int, std::string> devices) {
    std::lock_guard<std::mutex> guard(lock_);
    supportedDevices_ = std::move(devices);
}

platform::Dictionary PluginManager::classes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return classes_;
}

void PluginManager::setClasses(platform::Dictionary classes) {
    std::lock_guard<std::mutex> guard(lock_);
    classes_ = std::move(classes);
}

std::shared_ptr<platform::BluetoothCentral> PluginManager::BTCentralManager() const {
    std::lock_guard<std::mutex> guard(lock_);
    return BTCentralManager_;
}

void PluginManager::setBTCentralManager(std::shared_ptr<platform::BluetoothCentral> central) {
    std::lock_guard<std::mutex> guard(lock_);
    BTCentralManager_ = std::move(central);
}

// Reads the fixed table, not the supported devices, so 2 gives "Vesper" even when no such plug-in
// exists.
std::optional<std::string> PluginManager::classNameForDevice(int device) {
    for (const auto& row : kDevices) {
        if (row.number == device) return std::string(row.className);
    }
    return std::nullopt;
}

// Compares the full name, case included: "Dspread" gives "Pellam BT".
std::optional<std::string> PluginManager::displayNameForClass(const std::string& className) {
    for (const auto& row : kDevices) {
        if (className == row.className) return std::string(row.displayName);
    }
    return std::nullopt;
}

}  // namespace trovix
