/*
 * Delivers notifications synchronously while letting observers come and go on other threads. A
 * post copies the matching observers under the mutex, then calls them one by one with it released,
 * noting its thread in the observer's running list around each call. Removal marks the observer
 * and waits on that list, and the end of a callback wakes the waiters.
 */
#include "Platform/App/NotificationCenter.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace platform {

struct NotificationCenter::Observer {
    std::string name;
    Callback callback;
    bool removed = false;
    std::vector<std::thread::id> running;  // threads inside the callback now (guarded by the center)
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationToken NotificationCenter::addObserverForName(const std::string& name, Callback callback) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    NotificationToken token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void NotificationCenter::removeObserver(NotificationToken token) {
    std::unique_lock lock(mutex_);
    auto it = observers_.find(token);
    if (it == observers_.end()) return;
    // Keeps the record alive after the erase, since the wait below still reads its running list.
    std::shared_ptr<Observer> observer = it->second;
    observers_.erase(it);
    observer->removed = true;
    const auto self = std::this_thread::get_id();
    // With running = {A, B}, a removal on thread A waits until B has left; A's own entry is
    // ignored, or a callback removing itself would wait forever.
    idle_.wait(lock, [&] {
        return std::all_of(observer->running.begin(), observer->running.end(),
                           [&](std::thread::id id) { return id == self; });
    });
}

void NotificationCenter::postNotification(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, observer] : observers_)
            if (observer->name == notification.name) targets.push_back(observer);
    }
    const auto self = std::this_thread::get_id();
    for (const auto& observer : targets) {
        {
            // Checking `removed` and entering the running list under one lock leaves no gap: a
            // remover either stops this call or sees it and waits.
            std::lock_guard lock(mutex_);
            if (observer->removed) continue;
            observer->running.push_back(self);
        }
        // As a destructor, this also takes the thread off the list when the callback throws; an
        // entry left behind would block a later removal from another thread.
        struct Leave {
            NotificationCenter& center;
            Observer& observer;
            std::thread::id self;
            ~Leave() {
                {
                    std::lock_guard lock(center.mutex_);
                    auto it = std::find(observer.running.begin(), observer.running.end(), self);
                    if (it != observer.running.end()) observer.running.erase(it);
                }
                center.idle_.notify_all();
            }
        } leave{*this, *observer, self};
        if (observer->callback) observer->callback(notification);
    }
}

void NotificationCenter::postNotificationName(const std::string& name, ObjectRef object, Dictionary userInfo) {
    postNotification(Notification{name, std::move(object), std::move(userInfo)});
}

}  // namespace platform
