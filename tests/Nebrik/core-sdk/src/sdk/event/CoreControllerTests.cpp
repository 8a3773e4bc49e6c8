#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Dispatch/RealScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace trovix;
using namespace std::chrono_literals;

namespace {

// Records the numbers it is handed, with the virtual time, and runs an
// optional action while it handles an event.
class RecordingListener : public CoreEventListener {
public:
    explicit RecordingListener(platform::VirtualScheduler& scheduler) : scheduler_(scheduler) {}
    void handle(const std::shared_ptr<GDRLEvent>& event) override {
        seen.push_back(event->requestType());
        times.push_back(scheduler_.elapsed());
        data.push_back(event->eventData());
        if (action) action(*event);
    }
    std::vector<int> seen;
    std::vector<platform::Duration> times;
    std::vector<std::shared_ptr<platform::Dictionary>> data;
    std::function<void(const GDRLEvent&)> action;

private:
    platform::VirtualScheduler& scheduler_;
};

// Finishes on the main queue, as the fan-out does.
class MainQueueListener : public CoreEventListener {
public:
    void handle(const std::shared_ptr<GDRLEvent>&) override {}
    void handleThen(const std::shared_ptr<GDRLEvent>& event, std::function<void()> done) override {
        platform::Scheduler::current()->mainQueue().post([this, event, done] {
            seen.push_back(event->requestType());
            done();
        });
    }
    std::vector<int> seen;
};

class CoreControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        controller = CoreController::make();
        listener = std::make_shared<RecordingListener>(*scheduler);
        for (int n = 0; n <= 38; ++n) {
            if (n != 9) controller->addListener(n, listener);
        }
    }
    void TearDown() override {
        controller->retire();
        scheduler->runFor(1s);
        controller.reset();
        platform::Scheduler::setCurrent(nullptr);
    }
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<CoreController> controller;
    std::shared_ptr<RecordingListener> listener;
};

}  // namespace

// Three events posted together are handled in order, back to back.
TEST_F(CoreControllerTest, Runner_ThreeEvents_HandledInOrder) {
    controller->sendToQueue(1, nullptr);
    controller->sendToQueue(5, nullptr);
    controller->sendToQueue(13, nullptr);
    scheduler->runFor(1s);
    EXPECT_EQ(listener->seen, (std::vector<int>{1, 5, 13}));
    EXPECT_EQ(listener->times.front(), listener->times.back());
    EXPECT_TRUE(controller->queue().empty());
}

// An event posted into a queue that has been idle for a while wakes the runner: handled at once, and once.
TEST_F(CoreControllerTest, Runner_EmptyQueue_WokenByPost) {
    scheduler->runFor(250ms);
    EXPECT_EQ(scheduler->pendingTaskCount(), 0u) << "an idle runner has nothing waiting on its queue";
    auto posted = scheduler->elapsed();
    controller->sendToQueue(7, nullptr);
    scheduler->runFor(1s);
    ASSERT_EQ(listener->seen.size(), 1u);
    EXPECT_EQ(listener->times[0], posted);
    controller->sendToQueue(8, nullptr);
    scheduler->runUntilIdle();
    EXPECT_EQ(listener->seen, (std::vector<int>{7, 8}));
}

// An event posted by a listener while it handles E runs right after E, with no further poll.
TEST_F(CoreControllerTest, Runner_PostedDuringHandling_RunsNextWithoutPoll) {
    listener->action = [this](const GDRLEvent& event) {
        if (event.requestType() == 1) controller->sendToQueue(3, nullptr);
    };
    controller->sendToQueue(1, nullptr);
    controller->sendToQueue(5, nullptr);
    scheduler->runFor(1s);
    EXPECT_EQ(listener->seen, (std::vector<int>{1, 5, 3}));
    EXPECT_EQ(listener->times[0], listener->times[2]);
}

// Number 9 has no listener: logged in debug mode, handed to nobody, removed.
TEST_F(CoreControllerTest, Runner_UnroutedNumber_LoggedAndRemoved) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    CoreLogger::singleton().sdkMode(1);
    controller->sendToQueue(9, nullptr);
    controller->sendToQueue(7, nullptr);
    scheduler->runFor(1s);
    CoreLogger::singleton().sdkMode(0);
    platform::Log::removeDestination(capture);
    EXPECT_EQ(listener->seen, (std::vector<int>{7}));
    EXPECT_TRUE(controller->queue().empty());
    bool found = false;
    for (const auto& line : capture->lines()) found = found || line.find("Got event:  9") != std::string::npos;
    EXPECT_TRUE(found);
}

// The object form: an absent object posts an empty record; the message form posts the number.
TEST_F(CoreControllerTest, SendObjectToQueue_AbsentObject_EmptyRecord) {
    controller->sendObjectToQueue(21, "settings", std::nullopt);
    controller->sendMessageToQueue(7, "message", 19);
    scheduler->runFor(1s);
    ASSERT_EQ(listener->data.size(), 2u);
    ASSERT_TRUE(listener->data[0]);
    EXPECT_TRUE(listener->data[0]->empty());
    EXPECT_EQ(listener->data[1]->signedInteger("message").valueOr(0), 19);
}

// A cancel during a running sale: the sale is handled once, its result is delivered, a queued refund is dropped, then 71.
TEST_F(CoreControllerTest, Cancel_DuringRunningSale_ResultKeptRequestsDropped) {
    listener->action = [this](const GDRLEvent& event) {
        if (event.requestType() == 1) {
            controller->sendToQueueAtStart(23);
            controller->sendToQueue(3, nullptr);
        }
    };
    controller->sendToQueue(1, nullptr);
    controller->sendToQueue(5, nullptr);
    controller->sendToQueue(0, nullptr);
    controller->sendToQueue(10, nullptr);
    scheduler->runFor(1s);
    EXPECT_EQ(listener->seen, (std::vector<int>{1, 23, 10, 3, 7}));
    EXPECT_EQ(listener->data.back()->signedInteger("message").valueOr(0), 71);
}

// A cancel with an observer: it hears of exactly the requests dropped, before message 71 is handled.
TEST_F(CoreControllerTest, Cancel_WithObserver_ToldDroppedRequestsBefore71) {
    std::vector<std::vector<int>> told;
    std::size_t seenWhenTold = 0;
    controller->sendToQueue(5, nullptr);
    const auto refund = controller->lastQueued();
    controller->sendToQueue(10, nullptr);
    controller->sendToQueue(17, nullptr);
    EXPECT_EQ(controller->lastQueued()->requestType(), 17);
    controller->sendCancelToQueueAtStart(23, [&](std::vector<std::shared_ptr<GDRLEvent>> dropped) {
        std::vector<int> numbers;
        for (const auto& e : dropped) numbers.push_back(e->requestType());
        told.push_back(numbers);
        seenWhenTold = listener->seen.size();
        EXPECT_EQ(dropped.front(), refund);
    });
    scheduler->runFor(1s);
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{5, 17}}));
    EXPECT_EQ(seenWhenTold, 1u) << "told after the cancel, before the kept result and 71";
    EXPECT_EQ(listener->seen, (std::vector<int>{23, 10, 7}));
}

// A cancel into an idle queue gives message 71 alone.
TEST_F(CoreControllerTest, Cancel_IdleQueue_MessageAlone) {
    controller->sendToQueueAtStart(23);
    scheduler->runFor(1s);
    EXPECT_EQ(listener->seen, (std::vector<int>{23, 7}));
}

// A listener finishing on the main queue: the runner resumes from there, in order.
TEST_F(CoreControllerTest, Runner_MainQueueListener_ResumesInOrder) {
    auto onMain = std::make_shared<MainQueueListener>();
    controller->addListener(40, onMain);
    controller->addListener(40, listener);
    controller->sendToQueue(40, nullptr);
    controller->sendToQueue(7, nullptr);
    scheduler->runFor(1s);
    EXPECT_EQ(onMain->seen, (std::vector<int>{40}));
    EXPECT_EQ(listener->seen, (std::vector<int>{40, 7}));
}

// removeListener removes every occurrence; a list that does not exist is left alone.
TEST_F(CoreControllerTest, RemoveListener_Duplicates_AllRemoved) {
    controller->addListener(40, listener);
    controller->addListener(40, listener);
    controller->removeListener(40, listener);
    controller->removeListener(41, listener);
    EXPECT_TRUE(controller->listeners(40).empty());
}

// A retired controller takes no new events, finishes its queue and ends its runner.
TEST_F(CoreControllerTest, Retire_QueuedEvents_FinishedThenRunnerEnds) {
    controller->sendToQueue(1, nullptr);
    controller->sendToQueue(3, nullptr);
    controller->retire();
    controller->sendToQueue(5, nullptr);
    scheduler->runFor(1s);
    EXPECT_EQ(listener->seen, (std::vector<int>{1, 3}));
    EXPECT_TRUE(controller->finished());
    std::weak_ptr<CoreController> weak = controller;
    controller.reset();
    EXPECT_TRUE(weak.expired());
    controller = CoreController::make();
}

namespace {

// Records, for real threads, which producer each event came from and its
// number there; checks that each runs on the runner's queue, one at a time.
// Events of number 41 finish on a queue of their own, later.
class ThreadedListener : public CoreEventListener {
public:
    ThreadedListener(std::shared_ptr<platform::TaskQueue> runnerQueue, int expected)
        : runnerQueue_(std::move(runnerQueue)), expected_(expected),
          elsewhere_(platform::Scheduler::current()->makeSerialQueue("elsewhere")) {}
    void handle(const std::shared_ptr<GDRLEvent>& event) override { note(*event); }
    void handleThen(const std::shared_ptr<GDRLEvent>& event, std::function<void()> done) override {
        note(*event);
        if (event->requestType() != 41) return done();
        elsewhere_->post([this, done] {
            busy_.fetch_sub(1);
            done();
        });
    }
    bool waitForAll(platform::Duration limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return all_.wait_for(lock, limit, [this] { return static_cast<int>(order.size()) >= expected_; });
    }
    // With the lock released: read once the runner has gone quiet.
    std::vector<std::pair<std::int64_t, std::int64_t>> order;
    std::atomic<int> offQueue{0};
    std::atomic<int> overlapped{0};

private:
    void note(const GDRLEvent& event) {
        if (!runnerQueue_->isCurrent()) offQueue.fetch_add(1);
        if (busy_.fetch_add(1) != 0) overlapped.fetch_add(1);
        const auto& data = *event.eventData();
        std::lock_guard<std::mutex> lock(mutex_);
        order.emplace_back(data.signedInteger("producer").valueOr(-1), data.signedInteger("index").valueOr(-1));
        if (event.requestType() != 41) busy_.fetch_sub(1);
        if (static_cast<int>(order.size()) >= expected_) all_.notify_all();
    }
    std::shared_ptr<platform::TaskQueue> runnerQueue_;
    const int expected_;
    std::shared_ptr<platform::TaskQueue> elsewhere_;
    std::atomic<int> busy_{0};
    std::mutex mutex_;
    std::condition_variable all_;
};

// Real threads for one test; the default scheduler comes back afterwards, on failure too.
struct RealSchedulerScope {
    RealSchedulerScope() { platform::Scheduler::setCurrent(std::make_shared<platform::RealScheduler>()); }
    ~RealSchedulerScope() { platform::Scheduler::setCurrent(nullptr); }
};

}  // namespace

// 10,000 events from 4 producer threads into a woken runner: each producer's events in the order posted, every
// event once, all on the runner's queue and one at a time, also where a listener finishes on another queue.
TEST(CoreControllerThreads, Runner_FourProducers_EachProducersOrderKept) {
    RealSchedulerScope real;
    constexpr int kProducers = 4;
    constexpr int kEach = 2500;
    auto controller = CoreController::make();
    auto listener = std::make_shared<ThreadedListener>(controller->dispatchQueue(), kProducers * kEach);
    controller->addListener(40, listener);
    controller->addListener(41, listener);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([controller, p] {
            for (int i = 0; i < kEach; ++i) {
                auto data = std::make_shared<platform::Dictionary>();
                data->set("producer", platform::Value(std::int64_t{p}));
                data->set("index", platform::Value(std::int64_t{i}));
                controller->sendToQueue(i % 100 == 0 ? 41 : 40, std::move(data));
                // Let the runner catch up now and then, so that it goes idle and is woken again.
                if (i % 500 == 499) std::this_thread::yield();
            }
        });
    }
    for (auto& producer : producers) producer.join();
    ASSERT_TRUE(listener->waitForAll(std::chrono::seconds(30)));
    controller->retire();
    ASSERT_TRUE(platform::Scheduler::current()->waitUntil([&] { return controller->finished(); },
                                                          std::chrono::seconds(30)));
    EXPECT_EQ(listener->offQueue.load(), 0);
    EXPECT_EQ(listener->overlapped.load(), 0);
    ASSERT_EQ(listener->order.size(), static_cast<std::size_t>(kProducers * kEach));
    std::vector<std::int64_t> next(kProducers, 0);
    for (const auto& [producer, index] : listener->order) {
        ASSERT_GE(producer, 0);
        ASSERT_LT(producer, kProducers);
        ASSERT_EQ(index, next[producer]) << "producer " << producer;
        ++next[producer];
    }
    EXPECT_TRUE(controller->queue().empty());
}

// The routing table: each number goes to its listeners; the shared numbers reach the fan-out first.
TEST(CoreRequestTypeTable, Routing_SharedNumbers_FanOutFirst) {
    using namespace CoreRequestType;
    for (int shared : {3, 10, 19, 20, 31}) {
        SCOPED_TRACE(shared);
        EXPECT_NE(std::find(kFanOutNumbers.begin(), kFanOutNumbers.end(), shared), kFanOutNumbers.end());
        EXPECT_NE(std::find(kTerminalListenerNumbers.begin(), kTerminalListenerNumbers.end(), shared),
                  kTerminalListenerNumbers.end());
    }
    for (int request : kConnectorNumbers) EXPECT_TRUE(isPendingRequest(request));
    EXPECT_TRUE(isPendingRequest(DEVICE_REQUEST));
    for (int kept : {3, 7, 10, 12, 14, 16, 21, 29, 37}) EXPECT_FALSE(isPendingRequest(kept));
}
