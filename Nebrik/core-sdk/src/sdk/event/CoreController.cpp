#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <chrono>

namespace trovix {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(100);
}

CoreController::CoreController()
    : dispatchQueue_(platform::Scheduler::current()->makeSerialQueue(kQueueLabel)) {}

CoreController::~CoreController() = default;

std::shared_ptr<CoreController> CoreController::make() {
    std::shared_ptr<CoreController> controller(new CoreController());
    controller->EventQueueRunner();
    return controller;
}

void CoreController::EventQueueRunner() {
    // The idle runner holds its controller weakly: the controller owns the
    // queue the poll waits on, so a strong hold would keep both alive forever.
    dispatchQueue_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->poll();
    });
}

void CoreController::addListener(int number, const std::shared_ptr<CoreEventListener>& listener) {
    std::lock_guard<std::mutex> guard(listenersLock_);
    listeners_[number].push_back(listener);
}

void CoreController::removeListener(int number, const std::shared_ptr<CoreEventListener>& listener) {
    std::lock_guard<std::mutex> guard(listenersLock_);
    auto found = listeners_.find(number);
    if (found == listeners_.end()) return;
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void CoreController::enqueue(std::shared_ptr<GDRLEvent> event, bool atStart) {
    if (retired()) return;
    std::lock_guard<std::mutex> guard(lock_);
    lastQueued_ = event;
    if (atStart) {
        queue_.push_front(std::move(event));
    } else {
        queue_.push_back(std::move(event));
    }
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
    auto found = std::find(queue_.begin(), queue_.end(), event);
    if (found != queue_.end()) queue_.erase(found);
}

void CoreController::retire() {
    retired_.store(true);
}

std::vector<std::shared_ptr<GDRLEvent>> CoreController::queue() const {
    std::lock_guard<std::mutex> guard(lock_);
    return {queue_.begin(), queue_.end()};
}

std::vector<std::shared_ptr<CoreEventListener>> CoreController::listeners(int number) const {
    std::lock_guard<std::mutex> guard(listenersLock_);
    auto found = listeners_.find(number);
    if (found == listeners_.end()) return {};
    return found->second;
}

// One poll: the next event if there is one, otherwise another poll 0.1 s
// later (or the end of a retired controller's runner).
void CoreController::poll() {
    bool empty;
    {
        std::lock_guard<std::mutex> guard(lock_);
        empty = queue_.empty();
    }
    if (!empty) {
        step();
        return;
    }
    if (retired()) {
        finished_.store(true);
        return;
    }
    dispatchQueue_->postAfter(kPollInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->poll();
    });
}

void CoreController::step() {
    std::shared_ptr<GDRLEvent> event;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (queue_.empty()) {
            event = nullptr;
        } else {
            event = queue_.front();
        }
    }
    if (!event) {
        poll();
        return;
    }
    CoreLogger::singleton().log("Got event:  " + std::to_string(static_cast<unsigned>(event->requestType())));
    runListeners(event, listeners(event->requestType()), 0);
}

// Hands the event to one listener after the other; each continues on the
// runner's queue once the listener is done, wherever it finished.
void CoreController::runListeners(std::shared_ptr<GDRLEvent> event,
                                  std::vector<std::shared_ptr<CoreEventListener>> targets, std::size_t index) {
    if (index == targets.size()) {
        finishEvent(event);
        return;
    }
    CoreLogger::singleton().log(std::string("Processing event."));
    auto listener = targets[index];
    auto self = shared_from_this();
    auto doneCalled = std::make_shared<std::atomic<bool>>(false);
    listener->handleThen(event, [self, event, targets, index, doneCalled]() mutable {
        if (doneCalled->exchange(true)) return;
        self->dispatchQueue_->post([self, event = std::move(event), targets = std::move(targets), index]() mutable {
            self->runListeners(std::move(event), std::move(targets), index + 1);
        });
    });
}

void CoreController::finishEvent(const std::shared_ptr<GDRLEvent>& event) {
    dequeue(event);
    if (event->requestType() == CoreRequestType::CANCEL_TRANSACTION) {
        std::vector<std::shared_ptr<GDRLEvent>> dropped;
        {
            std::lock_guard<std::mutex> guard(lock_);
            std::erase_if(queue_, [&dropped](const std::shared_ptr<GDRLEvent>& waiting) {
                if (!CoreRequestType::isPendingRequest(waiting->requestType())) return false;
                dropped.push_back(waiting);
                return true;
            });
        }
        if (const auto& observer = event->droppedHandler()) observer(std::move(dropped));
        // The cancel's own notice is posted even by a retired controller,
        // which still finishes what it holds.
        auto data = std::make_shared<platform::Dictionary>();
        data->set("message", platform::Value(static_cast<std::int64_t>(CoreRequestType::kMessageCancelled)));
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::make_shared<GDRLEvent>(CoreRequestType::MESSAGE, std::move(data)));
    }
    dispatchQueue_->post([self = shared_from_this()] { self->step(); });
}

}  // namespace trovix
