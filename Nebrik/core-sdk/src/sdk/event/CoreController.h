// The gateway SDK's event controller: one ordered queue of numbered events,
// run one at a time by a runner on its own serial queue
// ("com.payments.core"), each handed to the listeners registered for its
// number, in registration order.
//
// The runner sleeps while the queue is empty and is woken by the post that
// fills it: the first event posted into an idle queue puts the runner on its
// queue, and events posted while it runs are taken without a further wake.
// Each event is handed to its listeners (a snapshot of the list, the lock not
// held), then removed by identity, and the next queued event follows at once
// in the same turn of the runner: an event posted while another is handled
// runs right after it. A listener that finishes on another queue resumes the
// runner from there (see `CoreEventListener`). An event with no listener is
// logged and removed.
//
// A cancel (23) is put at the head; the event being handled finishes first
// and its result is queued. When the cancel has been handled, the requests
// still waiting (gateway requests and device requests) are dropped, while
// results, errors and messages already queued stay and are delivered; then
// message 71 is posted. A cancel may carry an observer that is told which
// requests it dropped, before message 71 is posted.
//
// Lifecycle: made with `make`. `retire` makes it take no new events; it
// handles those already queued and ends its runner once the queue is empty.
// While it handles an event the runner keeps the controller alive; an idle
// runner holds nothing.
//
// Producers post from any thread. Listeners are added and removed during
// set-up on one thread, before their events flow.
#pragma once

#include "Nebrik/core-sdk/src/sdk/event/GDRLEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class TaskQueue;
}  // namespace platform

namespace trovix {

class CoreEventListener;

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
    using ListenerList = std::vector<std::shared_ptr<CoreEventListener>>;
    // A listener list is never changed in place: add and remove swap in a
    // new one, so the runner's snapshot is one shared reference.
    using ListenerSnapshot = std::shared_ptr<const ListenerList>;

    CoreController();
    void EventQueueRunner();
    // Puts the runner on its queue unless it is there already. With `lock_`.
    bool wakeLocked();
    void post(bool wake);
    // The runner: events one after the other until the queue is empty or a
    // listener finishes on another queue.
    void run(std::shared_ptr<GDRLEvent> finished);
    // Hands the event in hand to its listeners from `index` on; false when
    // one of them finishes later, elsewhere, and resumes the runner itself.
    bool runListeners(std::size_t index);
    // A listener's `done` for `turn`: true when it came before the listener
    // returned (the runner goes on by itself).
    bool doneWith(std::uint64_t turn);
    void resume();
    void finishCancel(const std::shared_ptr<GDRLEvent>& cancel);
    void enqueue(std::shared_ptr<GDRLEvent> event, bool atStart);
    ListenerSnapshot snapshot(int number) const;
    // The runner's snapshot for `number`: the one it took last while the
    // lists have not changed since (most events in a row share a number).
    const ListenerSnapshot& snapshotForRunner(int number);

    mutable std::mutex lock_;
    std::deque<std::shared_ptr<GDRLEvent>> queue_;
    std::weak_ptr<GDRLEvent> lastQueued_;
    // Whether the runner is on its queue or handling events (with `lock_`).
    bool running_ = false;
    // The event being handed to its listeners, their snapshot and the one
    // whose turn it is: only one listener has an event at a time, and these
    // are touched by the runner only (a listener that finishes elsewhere
    // hands over through `turnPhase_` and a post to the runner's queue).
    std::shared_ptr<GDRLEvent> handling_;
    ListenerSnapshot targets_;
    std::size_t index_ = 0;
    std::uint64_t turns_ = 0;
    // The listener turn in progress and how far it is (see doneWith).
    std::atomic<std::uint64_t> turnPhase_{0};
    std::shared_ptr<platform::TaskQueue> dispatchQueue_;
    mutable std::mutex listenersLock_;
    std::map<int, ListenerSnapshot> listeners_;
    // Bumped by every change of the lists; the runner's last snapshot, the
    // number and the version it was taken for (the runner's only).
    std::atomic<std::uint64_t> listenersVersion_{0};
    ListenerSnapshot runnerSnapshot_;
    int runnerSnapshotNumber_ = 0;
    std::uint64_t runnerSnapshotVersion_ = ~std::uint64_t{0};
    std::atomic<bool> retired_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace trovix
