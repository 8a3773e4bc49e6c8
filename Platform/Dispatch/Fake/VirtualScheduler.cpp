#include "Platform/Dispatch/Fake/VirtualScheduler.h"

#include "Platform/Dispatch/TaskList.h"
#include "Platform/Dispatch/Fake/VirtualMainQueue.h"

namespace platform {

namespace {

// The queues of virtual schedulers that have gone but are still held (by the
// process-wide objects that made them once), with the clocks their lists read.
// The next virtual scheduler made takes them over. Never destroyed: a
// scheduler may go while the process exits.
struct LeftQueues {
    std::mutex mutex;
    std::vector<std::shared_ptr<std::atomic<Duration::rep>>> clocks;
    std::vector<std::weak_ptr<TaskList>> lists;
};

LeftQueues& leftQueues() {
    static LeftQueues* left = new LeftQueues;
    return *left;
}

}  // namespace

VirtualScheduler::VirtualScheduler()
    : driver_(std::this_thread::get_id()), clock_(std::make_shared<std::atomic<Duration::rep>>(0)) {
    auto list = makeList("main");
    mainList_ = list.get();
    main_ = std::make_shared<VirtualMainQueue>(list, this);
    list->setOwner(main_);

    // Queues of a scheduler that has gone run on this one from now on, as the
    // threads of a replaced real scheduler keep running; what was left in
    // them belongs to the old clock and is dropped.
    LeftQueues& left = leftQueues();
    std::lock_guard leftLock(left.mutex);
    std::lock_guard lock(listsMutex_);
    for (auto& clock : left.clocks) {
        clock->store(0);
        adoptedClocks_.push_back(std::move(clock));
    }
    for (auto& weak : left.lists)
        if (auto adopted = weak.lock()) {
            adopted->clear();
            lists_.push_back(adopted);
        }
    left.clocks.clear();
    left.lists.clear();
}

VirtualScheduler::~VirtualScheduler() {
    main_->scheduler_ = nullptr;
    if (ownsWallClock_) Date::setClock({});
    // Queues still held elsewhere keep their tasks until the next virtual
    // scheduler takes them over.
    LeftQueues& left = leftQueues();
    std::lock_guard leftLock(left.mutex);
    std::lock_guard lock(listsMutex_);
    for (const auto& weak : lists_) {
        auto list = weak.lock();
        if (list && list.get() != mainList_) left.lists.push_back(list);
    }
    left.clocks.push_back(clock_);
    for (const auto& clock : adoptedClocks_) left.clocks.push_back(clock);
}

void VirtualScheduler::setClock(TimePoint time) {
    const Duration::rep value = time.time_since_epoch().count();
    clock_->store(value);
    std::lock_guard lock(listsMutex_);
    for (const auto& clock : adoptedClocks_) clock->store(value);
}

namespace {

// Shared by every copy of what install() hands out. When the last copy goes
// (the test that installed the scheduler ends), the scheduler stops being the
// current one, if it still is, so the next test of the same process starts on
// the default scheduler instead of a virtual clock nobody drives.
struct Installation {
    std::shared_ptr<VirtualScheduler> scheduler;
    ~Installation() {
        if (Scheduler::current() == scheduler) Scheduler::setCurrent(nullptr);
    }
};

}  // namespace

std::shared_ptr<VirtualScheduler> VirtualScheduler::install() {
    auto installation = std::make_shared<Installation>();
    installation->scheduler = std::make_shared<VirtualScheduler>();
    Scheduler::setCurrent(installation->scheduler);
    return std::shared_ptr<VirtualScheduler>(installation, installation->scheduler.get());
}

std::shared_ptr<TaskList> VirtualScheduler::makeList(std::string name) {
    auto list = std::make_shared<TaskList>(
        std::move(name), [clock = clock_] { return TimePoint(Duration(clock->load())); }, false);
    std::lock_guard lock(listsMutex_);
    lists_.push_back(list);
    return list;
}

TimePoint VirtualScheduler::now() const { return TimePoint(Duration(clock_->load())); }

Duration VirtualScheduler::elapsed() const { return Duration(clock_->load()); }

MainQueue& VirtualScheduler::mainQueue() { return *main_; }

std::shared_ptr<TaskQueue> VirtualScheduler::makeSerialQueue(std::string name) {
    auto list = makeList(std::move(name));
    auto queue = std::make_shared<TaskQueue>(list);
    list->setOwner(queue);
    return queue;
}

std::shared_ptr<TaskQueue> VirtualScheduler::makeRunLoopThread(std::string name) {
    return makeSerialQueue(std::move(name));
}

std::shared_ptr<TaskQueue> VirtualScheduler::currentQueue() {
    if (TaskList* running = TaskList::current()) return running->owner();
    if (onDriverThread()) return main_;
    return nullptr;
}

void VirtualScheduler::checkDriver() const {
    if (!onDriverThread())
        throw SchedulerUsageError("a virtual scheduler is driven from a thread other than the one that made it");
}

std::size_t VirtualScheduler::pendingTaskCount() const {
    std::lock_guard lock(listsMutex_);
    std::size_t count = 0;
    for (const auto& weak : lists_)
        if (auto list = weak.lock()) count += list->size();
    return count;
}

std::optional<TimePoint> VirtualScheduler::nextDue() const {
    std::lock_guard lock(listsMutex_);
    std::optional<TimePoint> next;
    for (const auto& weak : lists_) {
        auto list = weak.lock();
        if (!list) continue;
        if (auto key = list->frontKey(); key && (!next || key->due < *next)) next = key->due;
    }
    return next;
}

void VirtualScheduler::setWallClockStart(Date start) {
    const Duration::rep origin = clock_->load();
    Date::setClock([clock = clock_, start, origin] {
        return start.dateByAddingTimeInterval(secondsFromDuration(Duration(clock->load() - origin)));
    });
    ownsWallClock_ = true;
}

std::size_t VirtualScheduler::drive(TimePoint limit, const std::function<bool()>* until, bool* held,
                                    const std::atomic<bool>* stop) {
    checkDriver();
    std::size_t ran = 0;
    for (;;) {
        if (until && (*until)()) {
            *held = true;
            return ran;
        }
        if (stop && stop->load()) return ran;

        std::shared_ptr<TaskList> best;
        TaskList::Key bestKey{};
        {
            std::lock_guard lock(listsMutex_);
            for (auto it = lists_.begin(); it != lists_.end();) {
                auto list = it->lock();
                if (!list) {
                    it = lists_.erase(it);
                    continue;
                }
                ++it;
                auto key = list->frontKey();
                if (key && key->due <= limit && (!best || *key < bestKey)) {
                    best = std::move(list);
                    bestKey = *key;
                }
            }
        }
        if (!best) {
            if (limit != TimePoint::max() && limit > now()) setClock(limit);
            if (until && (*until)()) *held = true;
            return ran;
        }
        if (bestKey.due > now()) setClock(bestKey.due);
        TaskList::CurrentScope scope(best.get());
        if (best->runFront()) ++ran;
    }
}

std::size_t VirtualScheduler::runUntilIdle() { return drive(now(), nullptr, nullptr, nullptr); }

std::size_t VirtualScheduler::runFor(Duration duration) {
    return drive(saturatingAdd(now(), duration), nullptr, nullptr, nullptr);
}

std::size_t VirtualScheduler::runUntil(TimePoint time) { return drive(time, nullptr, nullptr, nullptr); }

bool VirtualScheduler::runUntil(std::function<bool()> condition, Duration timeout) {
    bool held = false;
    if (!condition) condition = [] { return false; };
    drive(saturatingAdd(now(), timeout), &condition, &held, nullptr);
    return held;
}

bool VirtualScheduler::waitUntil(std::function<bool()> condition, Duration timeout) {
    return runUntil(std::move(condition), timeout);
}

}  // namespace platform
