// A notification center: observers register a callback for a notification
// name and get a token; a post calls every observer of that name, in the
// order they were added, on the posting thread, before the post returns.
//
// `defaultCenter()` is the process's one center. Every operation may be
// called from any thread, also from inside a callback:
// - an observer removed during a post (by itself or by another observer) is
//   not called by that post any more;
// - `removeObserver` returns only when no other thread is still inside that
//   observer's callback, so whatever the callback uses may be released right
//   after (a callback that removes itself does not wait for itself; two
//   callbacks running on two threads must not remove each other);
// - observers added during a post are called from the next post on.
// Callbacks run without any lock of the center held.
#pragma once

#include "Platform/App/Notification.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

using NotificationToken = std::uint64_t;  // never 0

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    // Lives until the process ends (never destroyed), so observers may still
    // be removed from destructors that run at exit.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    NotificationToken addObserverForName(const std::string& name, Callback callback);
    // Unknown and already removed tokens are ignored.
    void removeObserver(NotificationToken token);

    void postNotification(const Notification& notification);
    void postNotificationName(const std::string& name, ObjectRef object = nullptr, Dictionary userInfo = {});

private:
    struct Observer;
    std::mutex mutex_;
    std::condition_variable idle_;
    NotificationToken nextToken_ = 1;
    std::map<NotificationToken, std::shared_ptr<Observer>> observers_;  // ordered by token = by addition
};

}  // namespace platform
