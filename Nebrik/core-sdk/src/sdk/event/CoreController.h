// The gateway SDK's event controller: one ordered queue of numbered events,
// run one at a time by a runner on its own serial queue
// ("com.payments.core"), each handed to the listeners registered for its
// number, in registration order.
//
// The runner polls every 0.1 s while the queue is empty. Once an event is
// there it is handed to its listeners (a snapshot of the list, the lock not
// held), then removed by identity, and the next queued event follows at once:
// an event posted while another is handled runs right after it. A listener
// that finishes on another queue resumes the runner from there (see
// `CoreEventListener`). An event with no listener is logged and removed.
//
// A cancel (23) is put at the head; the event being handled finishes first
// and its result is queued. When the cancel has been handled, the requests
// still waiting (gateway requests and device requests) are dropped, while
// results, errors and messages already queued stay and are delivered; then
// message 71 is posted. A cancel may carry an observer that is told which
// requests it dropped, before message 71 is posted.
//
// Lifecycle: made with `make` (the runner starts at once). `retire` makes it
// take no new events; it handles those already queued and ends its runner
// once the queue is empty. Until retired the runner keeps the controller
// alive.
//
// Producers post from any thread. Listeners are added and removed during
// set-up on one thread, before their events flow.
#pragma once

#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"
#include "Nebrik/core-sdk/src/sdk/event/GDRLEvent.h"
#include "Platform/Dispatch/TaskQueue.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CoreController : public std::enable_shared_from_this<CoreController> {
public:
    static std::shared_ptr<CoreController> make();
    ~CoreController();

    static constexpr const char* kQueueLabel = "com.payments.core";

    void addListener(int number, const std::shared_ptr<CoreEventListener>& listener);
    void removeListener(int number, const std::shared_ptr<CoreEventListener>& listener);

    void sendToQueue(int number, std::shared_ptr<platform::Dictionary> data);
    // {key = object}, or an empty record when the object is absent.
    void sendObjectToQueue(int number, const std::string& key, const std::optional<platform::Value>& object);
    void sendMessageToQueue(int number, const std::string& key, int message);
    void sendToQueueAtStart(int number);
    // A cancel at the head that tells `dropped` which requests it dropped.
    void sendCancelToQueueAtStart(int number, GDRLEvent::DroppedHandler dropped);
    // The event posted last (none before the first).
    std::shared_ptr<GDRLEvent> lastQueued() const;
    void dequeue(const std::shared_ptr<GDRLEvent>& event);

    // Takes no new events from now on; the runner ends once the queue is empty.
    void retire();
    bool retired() const { return retired_.load(); }
    // True once a retired controller's runner has ended.
    bool finished() const { return finished_.load(); }

    std::vector<std::shared_ptr<GDRLEvent>> queue() const;
    std::vector<std::shared_ptr<CoreEventListener>> listeners(int number) const;
    const std::shared_ptr<platform::TaskQueue>& dispatchQueue() const { return dispatchQueue_; }

private:
    CoreController();
    void EventQueueRunner();
    void poll();
    void step();
    void runListeners(std::shared_ptr<GDRLEvent> event, std::vector<std::shared_ptr<CoreEventListener>> targets,
                      std::size_t index);
    void finishEvent(const std::shared_ptr<GDRLEvent>& event);
    void enqueue(std::shared_ptr<GDRLEvent> event, bool atStart);

    mutable std::mutex lock_;
    std::deque<std::shared_ptr<GDRLEvent>> queue_;
    std::weak_ptr<GDRLEvent> lastQueued_;
    std::shared_ptr<platform::TaskQueue> dispatchQueue_;
    mutable std::mutex listenersLock_;
    std::map<int, std::vector<std::shared_ptr<CoreEventListener>>> listeners_;
    std::atomic<bool> retired_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace trovix
