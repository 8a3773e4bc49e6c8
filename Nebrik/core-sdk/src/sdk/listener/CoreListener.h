// The fan-out: delivers result events to the host's CoreAPIListeners. The
// runner hands it an event; it moves the delivery to the main queue, calls
// the event's operation on every listener of a snapshot of its list, in
// order, and only then lets the runner go on (the continuation of
// CoreEventListener), so the runner never runs ahead of a delivery and the
// main queue never waits for the runner.
//
// Owned by the gateway terminal; the list is changed on the main queue only
// (and guarded, since the runner's queue may read its size for a snapshot).
// Duplicates are allowed; a listener removing itself during a delivery is
// safe.
#pragma once

#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"
#include "Nebrik/core-sdk/src/sdk/listener/CoreAPIListener.h"

#include <mutex>
#include <vector>

namespace trovix {

class CoreListener : public CoreEventListener, public std::enable_shared_from_this<CoreListener> {
public:
    CoreListener() = default;
    explicit CoreListener(std::shared_ptr<CoreAPIListener> first);

    static constexpr const char* LOG_NAME = "CoreListener: ";

    void addListener(const std::shared_ptr<CoreAPIListener>& listener);
    // Removes every occurrence, but only while the list holds more than one
    // entry.
    void removeListener(const std::shared_ptr<CoreAPIListener>& listener);
    std::vector<std::shared_ptr<CoreAPIListener>> listenerList() const;

    // Delivers on the main queue without waiting.
    void handle(const std::shared_ptr<GDRLEvent>& event) override;
    void handleThen(const std::shared_ptr<GDRLEvent>& event, std::function<void()> done) override;

    // One event to each of the listeners, on the calling (main) thread.
    static void deliver(const GDRLEvent& event, const std::vector<std::shared_ptr<CoreAPIListener>>& listeners);

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<CoreAPIListener>> listenerList_;
};

}  // namespace trovix
