/*
 * Keeps the process-wide accessory manager and posts connect and disconnect notifications for its
 * backends. The shared pointer sits behind one mutex and is filled on first use, while an atomic
 * count of registrations decides whether an announcement is posted.
 */
#include "Platform/Accessory/AccessoryManager.h"

#include "Platform/Accessory/RfcommAccessoryManager.h"
#include "Platform/App/NotificationCenter.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<AccessoryManager>& installed() {
    static std::shared_ptr<AccessoryManager> manager;
    return manager;
}

}  // namespace

AccessoryManager::~AccessoryManager() = default;

std::shared_ptr<AccessoryManager> AccessoryManager::sharedAccessoryManager() {
    std::lock_guard lock(sharedMutex());
    // Made under the lock, so two first callers cannot each build a backend; make() must not ask
    // for the shared manager itself, as the mutex is not recursive.
    if (!installed()) installed() = RfcommAccessoryManager::make();
    return installed();
}

void AccessoryManager::setSharedAccessoryManager(std::shared_ptr<AccessoryManager> manager) {
    std::lock_guard lock(sharedMutex());
    installed() = std::move(manager);
}

void AccessoryManager::registerForLocalNotifications() { ++notifying_; }

void AccessoryManager::unregisterForLocalNotifications() {
    int n = notifying_.load();
    // Stops at zero, so a surplus unregister does not eat a later register: register, unregister,
    // unregister, register ends at 1. A failed exchange reloads n.
    while (n > 0 && !notifying_.compare_exchange_weak(n, n - 1)) {
    }
}

void AccessoryManager::announceConnect(const std::shared_ptr<Accessory>& accessory) {
    if (!isNotifying()) return;
    NotificationCenter::defaultCenter().postNotificationName(kAccessoryDidConnectNotification, nullptr,
                                                             Dictionary{{kAccessoryKey, Value(ObjectRef(accessory))}});
}

void AccessoryManager::announceDisconnect(const std::shared_ptr<Accessory>& accessory) {
    accessory->markDisconnected();
    if (!isNotifying()) return;
    NotificationCenter::defaultCenter().postNotificationName(kAccessoryDidDisconnectNotification, nullptr,
                                                             Dictionary{{kAccessoryKey, Value(ObjectRef(accessory))}});
}

}  // namespace platform
