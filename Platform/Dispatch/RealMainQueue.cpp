/*
 * Lets the host app drive a task list as a run loop from its own thread. Each drive method first
 * builds a guard object, which rejects a wrong thread and makes the list current there, then hands
 * the work to the task list's own loops. Drives may nest on one thread, since the guard counts
 * them. The list is built to let task exceptions through, so the guard's destructor also undoes
 * its bookkeeping when a task throws.
 */
#include "Platform/Dispatch/RealMainQueue.h"

#include "Platform/Dispatch/RealScheduler.h"
#include "Platform/Dispatch/SchedulerError.h"
#include "Platform/Dispatch/TaskList.h"

namespace platform {

// One drive call: checks that the calling thread may drive, makes it the main
// thread and marks the main queue current on it for the length of the call.
class RealMainQueue::Drive {
public:
    explicit Drive(RealMainQueue& queue) : queue_(queue) {
        const auto me = std::this_thread::get_id();
        // Inside a nested drive the running list is this queue's own, which is allowed; another
        // queue's list here means its worker thread is calling.
        TaskList* running = TaskList::current();
        if (running && running != queue.list().get())
            throw SchedulerUsageError("the main queue is driven from the thread of queue \"" + running->name() + "\"");
        {
            std::lock_guard lock(queue.driveMutex_);
            // Both checks throw before depth_ is raised, because a destructor does not run for an
            // object whose constructor threw.
            if (queue.depth_ > 0 && queue.driver_ != me)
                throw SchedulerUsageError("the main queue is driven from two threads at once");
            if (queue.depth_++ == 0) {
                queue.driver_ = me;
                // Unlike driver_, owner_ stays set after the drive ends, so isCurrent() remains
                // true on this thread between drives.
                queue.owner_ = me;
            }
        }
        scope_.emplace(queue.list().get());
    }
    ~Drive() {
        scope_.reset();
        std::lock_guard lock(queue_.driveMutex_);
        if (--queue_.depth_ == 0) queue_.driver_ = {};
    }
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

private:
    RealMainQueue& queue_;
    std::optional<TaskList::CurrentScope> scope_;
};

RealMainQueue::RealMainQueue(std::shared_ptr<TaskList> list)
    : MainQueue(std::move(list)), owner_(std::this_thread::get_id()) {}

std::shared_ptr<RealMainQueue> RealMainQueue::make() {
    auto list = std::make_shared<TaskList>("main", TaskList::Clock{}, false);
    std::shared_ptr<RealMainQueue> queue(new RealMainQueue(list));
    // The owner link is weak and can only be set once a shared_ptr to the queue exists.
    list->setOwner(queue);
    return queue;
}

bool RealMainQueue::isCurrent() const { return owner_.load() == std::this_thread::get_id(); }

std::size_t RealMainQueue::runOnce(Duration maxWait) {
    Drive drive(*this);
    return list()->runOnce(maxWait);
}

void RealMainQueue::runFor(Duration duration) {
    Drive drive(*this);
    list()->runLoop(saturatingAdd(std::chrono::steady_clock::now(), duration), nullptr, nullptr,
                    RealScheduler::kPollInterval);
}

bool RealMainQueue::runUntil(std::function<bool()> condition, Duration timeout) {
    Drive drive(*this);
    // With no condition the loop simply runs until the timeout and answers false.
    if (!condition) condition = [] { return false; };
    return list()->runLoop(saturatingAdd(std::chrono::steady_clock::now(), timeout), &condition, nullptr,
                           RealScheduler::kPollInterval);
}

void RealMainQueue::run() {
    Drive drive(*this);
    list()->runLoop(std::nullopt, nullptr, &stopRequested_, RealScheduler::kPollInterval);
    // Cleared only after the loop returns, so a stop() that comes before run() still ends that
    // run.
    stopRequested_ = false;
}

void RealMainQueue::stop() {
    stopRequested_ = true;
    // The flag alone would not end a sleeping loop; the wake makes it look again.
    list()->wake();
}

}  // namespace platform
