// AccessoryManager: the phone's list of connected Bluetooth classic
// accessories, their connect and disconnect notifications, and sessions.
//
// `sharedAccessoryManager()` answers the installed backend: the fake of
// Fake/FakeAccessoryEnvironment in tests, else the Linux RFCOMM backend
// (RfcommAccessoryManager, BlueZ's libbluetooth), which lists nothing on a
// machine without Bluetooth.
//
// Notifications: while local notifications are on (registered at least as
// often as unregistered), a connect or disconnect is posted on the default
// NotificationCenter, from the main queue, under the names below with the
// accessory under kAccessoryKey in the user info. Before the disconnect
// notification the accessory's own delegate hears `accessoryDidDisconnect`.
//
// Every operation is safe from any thread. Process-wide.
#pragma once

#include "Platform/Accessory/Accessory.h"
#include "Platform/Accessory/AccessorySession.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kAccessoryDidConnectNotification = "EAAccessoryDidConnectNotification";
inline constexpr const char* kAccessoryDidDisconnectNotification = "EAAccessoryDidDisconnectNotification";
inline constexpr const char* kAccessoryKey = "EAAccessoryKey";

class AccessoryManager {
public:
    virtual ~AccessoryManager();

    static std::shared_ptr<AccessoryManager> sharedAccessoryManager();
    // Installs `manager` as the shared one; null goes back to the default
    // backend.
    static void setSharedAccessoryManager(std::shared_ptr<AccessoryManager> manager);

    virtual std::vector<std::shared_ptr<Accessory>> connectedAccessories() const = 0;
    void registerForLocalNotifications();
    void unregisterForLocalNotifications();
    bool isNotifying() const { return notifying_.load() > 0; }

    // A session for `accessory` and `protocolString`, or null (see
    // AccessorySession::make, which calls this).
    virtual std::shared_ptr<AccessorySession> openSession(const std::shared_ptr<Accessory>& accessory,
                                                          const std::string& protocolString) = 0;

protected:
    AccessoryManager() = default;
    // For backends: tell the accessory's delegate (disconnects) and post the
    // notification when local notifications are on. Call on the main queue.
    void announceConnect(const std::shared_ptr<Accessory>& accessory);
    void announceDisconnect(const std::shared_ptr<Accessory>& accessory);

private:
    std::atomic<int> notifying_{0};
};

}  // namespace platform
