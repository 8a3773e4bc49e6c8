// The reader plug-in manager: knows which reader plug-in classes exist,
// lists them as payment devices, and makes the plug-in for a device number
// when the terminal asks for one (event 34). It makes the plug-in but does
// not bind it: the plug-in binds itself with the terminal's
// `setPluginCallBack`.
//
// Plug-in classes come from one constant table from class name to factory
// (`PluginClass`), never from a name looked up at run time. The product's
// table is empty, so no plug-in exists, the device list stays empty and
// every device initialisation ends in device error 1. Tests install a table
// of their own with `installClassTable` before the terminal makes its
// manager (the terminal's `init`); a manager reads the table when it is made
// and when it asks whether a class is a test plug-in.
//
// Device numbers index a fixed table (0 "Nodevice", 1 "Tuskin", 2 "Vesper",
// 3 "Dspread", 4 "DERovDevice", 5 "Incredist"); only class names of the
// known list "Tuskin,Vesper,Dspread,Incredist,DERovDevice" are looked for.
//
// Threads: made and asked for its devices on the main queue; `initialize`
// runs on the event runner's queue; the Bluetooth central it makes for
// Bluetooth plug-ins reports on the main queue. Fields are guarded by the
// object's lock, which is never held while a plug-in or the terminal runs.
// Owned by the gateway terminal; holds the terminal weakly.
#pragma once

#include "Platform/Bluetooth/BluetoothCentralDelegate.h"
#include "Platform/Records/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class BluetoothCentral;
}  // namespace platform

namespace trovix {

class CoreTerminalConnector;
class Plugin;

// One reader plug-in class: its name, its factory and its class-level
// answers.
struct PluginClass {
    std::string_view name;
    std::shared_ptr<Plugin> (*make)();
    // A test plug-in is refused while the terminal's mode is 0.
    bool isTestPlugin = false;
    bool isAccessory = false;
};

class PluginManager : public platform::BluetoothCentralDelegate,
                      public std::enable_shared_from_this<PluginManager> {
public:
    static constexpr const char* kPluginNames = "Tuskin,Vesper,Dspread,Incredist,DERovDevice";
    static constexpr const char* kDebugModeRequired = "Device requires debug mode to be enabled.";
    // The connection types the terminal may ask for: 0 Bluetooth by address,
    // 3 and 4 passed on to the plug-in, 1 and 2 left to the plug-in.
    static constexpr int kLastConnectionType = 4;

    // The plug-in classes of this system: none.
    static std::span<const PluginClass> productClassTable() { return {}; }
    // Replaces the process's class table (tests); the table must outlive
    // its use. `installClassTable(productClassTable())` goes back.
    static void installClassTable(std::span<const PluginClass> table);
    static std::span<const PluginClass> classTable();

    // init: the known names that exist, and the device numbers they serve.
    PluginManager();
    ~PluginManager() override;

    // checkClassExists: isClass: with arrayAllPlugins.
    void checkClassExists();
    // Removes from the list every name without a class in the table.
    static void isClass(std::vector<std::string>& names);

    // Class name -> display name of each supported device, without test
    // plug-ins while the mode is 0 and without "Powa".
    std::map<std::string, std::string> getPaymentDevices() const;

    // initialize:withAddress:withDevice:withConnectionType: releases the
    // terminal's plug-in, then makes the plug-in of the device, or posts
    // device error 1 (an unknown device or connection type, or a test
    // plug-in while the mode is 0).
    void initialize(const std::shared_ptr<CoreTerminalConnector>& terminal, const std::optional<std::string>& address,
                    int device, int connectionType);

    // Writes the console line for the central's state.
    void centralManagerDidUpdateState(platform::BluetoothCentral& central) override;

    // Device error 1 with the text, through the terminal.
    void sendDeviceNotSupportedMessage(const std::string& message);

    static bool checkIfTestplugin(const std::string& className);
    static bool checkIfAccessoryplugin(const std::string& className);

    void setMode(int mode);
    int getMode() const;
    std::vector<std::string> arrayAllPlugins() const;
    std::shared_ptr<Plugin> currentDevice() const;
    std::map<int, std::string> supportedDevices() const;
    void setSupportedDevices(std::map<int, std::string> devices);
    platform::Dictionary classes() const;
    void setClasses(platform::Dictionary classes);
    std::shared_ptr<platform::BluetoothCentral> BTCentralManager() const;
    void setBTCentralManager(std::shared_ptr<platform::BluetoothCentral> central);

    // The device table's class and display names; none outside it.
    static std::optional<std::string> classNameForDevice(int device);
    static std::optional<std::string> displayNameForClass(const std::string& className);

private:
    static const PluginClass* findClass(std::string_view name);
    void makeCentralManager();

    mutable std::mutex lock_;
    std::vector<std::string> arrayAllPlugins_;
    std::shared_ptr<Plugin> currentDevice_;
    std::weak_ptr<CoreTerminalConnector> terminalConnector_;
    int mode_ = 0;
    platform::Dictionary classes_;
    std::map<int, std::string> supportedDevices_;
    std::shared_ptr<platform::BluetoothCentral> BTCentralManager_;
};

}  // namespace trovix
