#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/TaskQueue.h"

#include <algorithm>

namespace trovix {

namespace {

// A listener turn's phase, in the two low bits of `turnPhase_` (the turn's
// number above them): the listener is inside `handleThen`; its `done` came
// before it returned; it returned first; its `done` came after that.
enum TurnPhase : std::uint64_t { kHandling = 0, kDoneInside = 1, kReturned = 2, kDoneLater = 3 };

constexpr std::uint64_t phaseOf(std::uint64_t turn, TurnPhase phase) { return (turn << 2) | phase; }

void removeByIdentity(std::deque<std::shared_ptr<GDRLEvent>>& queue, const std::shared_ptr<GDRLEvent>& event) {
    if (!queue.empty() && queue.front() == event) {
        queue.pop_front();
        return;
    }
    auto found = std::find(queue.begin(), queue.end(), event);
    if (found != queue.end()) queue.erase(found);
}

}  // namespace

CoreController::CoreController()
    : dispatchQueue_(platform::Scheduler::current()->makeSerialQueue(kQueueLabel)) {}

CoreController::~CoreController() = default;

std::shared_ptr<CoreController> CoreController::make() {
    std::shared_ptr<CoreController> controller(new CoreController());
    controller->EventQueueRunner();
    return controller;
}

// The runner starts idle: the first post wakes it.
void CoreController::EventQueueRunner() {
    bool wake;
    {
        std::lock_guard<std::mutex> guard(lock_);
        wake = !queue_.empty() && wakeLocked();
    }
    post(wake);
}

bool CoreController::wakeLocked() {
    if (running_) return false;
    running_ = true;
    return true;
}

void CoreController::post(bool wake) {
    if (!wake) return;
    // The woken runner holds its controller weakly until it runs: the
    // controller owns the queue the task waits on, so a strong hold from a
    // queue nobody drives would keep both alive forever.
    dispatchQueue_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->run(nullptr);
    });
}

void CoreController::addListener(int number, const std::shared_ptr<CoreEventListener>& listener) {
    std::lock_guard<std::mutex> guard(listenersLock_);
    auto& slot = listeners_[number];
    auto grown = slot ? std::make_shared<ListenerList>(*slot) : std::make_shared<ListenerList>();
    grown->push_back(listener);
    slot = std::move(grown);
    listenersVersion_.fetch_add(1);
}

void CoreController::removeListener(int number, const std::shared_ptr<CoreEventListener>& listener) {
    std::lock_guard<std::mutex> guard(listenersLock_);
    auto found = listeners_.find(number);
    if (found == listeners_.end() || !found->second) return;
    auto shrunk = std::make_shared<ListenerList>(*found->second);
    shrunk->erase(std::remove(shrunk->begin(), shrunk->end(), listener), shrunk->end());
    found->second = std::move(shrunk);
    listenersVersion_.fetch_add(1);
}

void CoreController::enqueue(std::shared_ptr<GDRLEvent> event, bool atStart) {
    bool wake;
    {
        // Checked under the lock, so that no event slips in after the
        // runner of a retired controller has found its queue empty.
        std::lock_guard<std::mutex> guard(lock_);
        if (retired()) return;
        lastQueued_ = event;
        if (atStart) {
            queue_.push_front(std::move(event));
        } else {
            queue_.push_back(std::move(event));
        }
        wake = wakeLocked();
    }
    post(wake);
}

void CoreController::sendCancelToQueueAtStart(int number, GDRLEvent::DroppedHandler dropped) {
    auto event = std::make_shared<GDRLEvent>(number);
    event->setDroppedHandler(std::move(dropped));
    enqueue(std::move(event), true);
}

std::shared_ptr<GDRLEvent> CoreController::lastQueued() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastQueued_.lock();
}

void CoreController::sendToQueue(int number, std::shared_ptr<platform::Dictionary> data) {
    enqueue(std::make_shared<GDRLEvent>(number, std::move(data)), false);
}

void CoreController::sendObjectToQueue(int number, const std::string& key,
                                       const std::optional<platform::Value>& object) {
    auto data = std::make_shared<platform::Dictionary>();
    if (object && !object->isNull()) data->set(key, *object);
    sendToQueue(number, std::move(data));
}

void CoreController::sendMessageToQueue(int number, const std::string& key, int message) {
    auto data = std::make_shared<platform::Dictionary>();
    data->set(key, platform::Value(static_cast<std::int64_t>(message)));
    sendToQueue(number, std::move(data));
}

void CoreController::sendToQueueAtStart(int number) {
    enqueue(std::make_shared<GDRLEvent>(number), true);
}

void CoreController::dequeue(const std::shared_ptr<GDRLEvent>& event) {
    std::lock_guard<std::mutex> guard(lock_);
    removeByIdentity(queue_, event);
}

void CoreController::retire() {
    bool wake;
    {
        std::lock_guard<std::mutex> guard(lock_);
        retired_.store(true);
        // An idle runner is woken once more to end itself.
        wake = wakeLocked();
    }
    post(wake);
}

std::vector<std::shared_ptr<GDRLEvent>> CoreController::queue() const {
    std::lock_guard<std::mutex> guard(lock_);
    return {queue_.begin(), queue_.end()};
}

CoreController::ListenerSnapshot CoreController::snapshot(int number) const {
    std::lock_guard<std::mutex> guard(listenersLock_);
    auto found = listeners_.find(number);
    return found == listeners_.end() ? nullptr : found->second;
}

const CoreController::ListenerSnapshot& CoreController::snapshotForRunner(int number) {
    // Read before the snapshot is taken, so that a change made meanwhile
    // makes the next event take a fresh one.
    const std::uint64_t version = listenersVersion_.load();
    if (version != runnerSnapshotVersion_ || number != runnerSnapshotNumber_) {
        runnerSnapshot_ = snapshot(number);
        runnerSnapshotNumber_ = number;
        runnerSnapshotVersion_ = version;
    }
    return runnerSnapshot_;
}

std::vector<std::shared_ptr<CoreEventListener>> CoreController::listeners(int number) const {
    auto list = snapshot(number);
    if (!list) return {};
    return *list;
}

// One turn of the runner, on its queue. `finished` is the event whose
// listeners have all returned (none on a fresh wake); it is removed and the
// head is taken under one hold of the lock. The turn ends when the queue is
// empty (the runner sleeps until the next post) or when a listener finishes
// elsewhere (its `done` resumes the runner).
void CoreController::run(std::shared_ptr<GDRLEvent> finished) {
    auto& logger = CoreLogger::singleton();
    for (;;) {
        if (finished && finished->requestType() == CoreRequestType::CANCEL_TRANSACTION) {
            finishCancel(finished);
            finished.reset();
        }
        std::shared_ptr<GDRLEvent> event;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A cancel may have been put at the head meanwhile, so the
            // finished event is not necessarily at the head any more.
            if (finished) removeByIdentity(queue_, finished);
            if (queue_.empty()) {
                running_ = false;
                if (retired()) finished_.store(true);
                return;
            }
            event = queue_.front();
        }
        finished.reset();
        if (logger.debugLog())
            logger.log("Got event:  " + std::to_string(static_cast<unsigned>(event->requestType())));
        targets_ = snapshotForRunner(event->requestType());
        handling_ = std::move(event);
        if (!runListeners(0)) return;
        finished = std::move(handling_);
        targets_.reset();
    }
}

// Hands the event to one listener after the other. A listener that calls
// `done` before it returns lets the runner go straight on; one that finishes
// later, on any queue, has its `done` resume the runner on the runner's queue.
bool CoreController::runListeners(std::size_t index) {
    if (!targets_) return true;
    auto& logger = CoreLogger::singleton();
    for (std::size_t i = index; i < targets_->size(); ++i) {
        if (logger.debugLog()) logger.log(std::string("Processing event."));
        index_ = i;
        const std::uint64_t turn = ++turns_;
        // The listener gets the event only after this store; its `done`
        // (from any thread) reads it through its compare-exchange.
        turnPhase_.store(phaseOf(turn, kHandling), std::memory_order_release);
        (*targets_)[i]->handleThen(handling_, [self = shared_from_this(), turn] {
            if (self->doneWith(turn)) return;
            self->dispatchQueue_->post([self] { self->resume(); });
        });
        // The common case, a `done` before the listener returned, needs no
        // locked exchange: nothing changes the phase of this turn after it.
        if (turnPhase_.load(std::memory_order_acquire) == phaseOf(turn, kDoneInside)) continue;
        std::uint64_t phase = phaseOf(turn, kHandling);
        if (turnPhase_.compare_exchange_strong(phase, phaseOf(turn, kReturned))) return false;
    }
    return true;
}

bool CoreController::doneWith(std::uint64_t turn) {
    std::uint64_t phase = phaseOf(turn, kHandling);
    if (turnPhase_.compare_exchange_strong(phase, phaseOf(turn, kDoneInside))) return true;
    phase = phaseOf(turn, kReturned);
    if (turnPhase_.compare_exchange_strong(phase, phaseOf(turn, kDoneLater))) return false;
    // A second call of the same `done`: already counted.
    return true;
}

void CoreController::resume() {
    if (!runListeners(index_ + 1)) return;
    targets_.reset();
    run(std::move(handling_));
}

// A handled cancel drops the requests still waiting (results, errors and
// messages stay), tells its observer, then posts message 71.
void CoreController::finishCancel(const std::shared_ptr<GDRLEvent>& cancel) {
    std::vector<std::shared_ptr<GDRLEvent>> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        removeByIdentity(queue_, cancel);
        std::erase_if(queue_, [&dropped](const std::shared_ptr<GDRLEvent>& waiting) {
            if (!CoreRequestType::isPendingRequest(waiting->requestType())) return false;
            dropped.push_back(waiting);
            return true;
        });
    }
    if (const auto& observer = cancel->droppedHandler()) observer(std::move(dropped));
    // The cancel's own notice is posted even by a retired controller,
    // which still finishes what it holds.
    auto data = std::make_shared<platform::Dictionary>();
    data->set("message", platform::Value(static_cast<std::int64_t>(CoreRequestType::kMessageCancelled)));
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::make_shared<GDRLEvent>(CoreRequestType::MESSAGE, std::move(data)));
}

}  // namespace trovix
