// Real threads and the steady clock. Every wait here is bounded by a short
// timeout and ends as soon as its condition holds; nothing sleeps for a fixed
// time.
#include "Platform/Dispatch/RealScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {
constexpr Duration kBound = 5s;  // only reached when something is broken

class RealSchedulerTest : public ::testing::Test {
protected:
    RealScheduler scheduler;
};

struct Worker {
    std::vector<std::string> seen;
    std::shared_ptr<TaskQueue> q;
    std::thread::id ranOn;
    void first() { record("first"); }
    void second(const Value& v) { record("second:" + std::to_string(v.toSigned().value_or(-1))); }
    void record(std::string s) {
        ranOn = std::this_thread::get_id();
        EXPECT_TRUE(q->isCurrent());
        seen.push_back(std::move(s));
    }
    static const NamedTaskTable<Worker>& namedTasks() {
        static const NamedTaskTable<Worker> table{{"first", &Worker::first}, {"second:", &Worker::second}};
        return table;
    }
};
}  // namespace

// A task handed to the main queue from another thread runs on the thread that
// drives the main queue.
TEST_F(RealSchedulerTest, Post_FromOtherThreadToMain_RunsOnDrivingThread) {
    std::thread::id ranOn;
    bool wasCurrent = false;
    std::atomic<bool> done{false};
    std::thread other([&] {
        EXPECT_FALSE(scheduler.mainQueue().isCurrent());
        scheduler.mainQueue().post([&] {
            ranOn = std::this_thread::get_id();
            wasCurrent = scheduler.mainQueue().isCurrent();
            done = true;
        });
    });
    EXPECT_TRUE(scheduler.mainQueue().runUntil([&] { return done.load(); }, kBound));
    other.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(wasCurrent);
}

// One turn of the host's loop runs what was due when it started; work posted
// during the turn waits for the next one; an idle turn waits for a due task.
TEST_F(RealSchedulerTest, RunOnce_HostLoopTurns_RunWhatWasDueAtStart) {
    MainQueue& main = scheduler.mainQueue();
    std::vector<std::string> log;
    main.post([&] {
        log.push_back("a");
        main.post([&] { log.push_back("posted during a"); });
    });
    main.post([&] { log.push_back("b"); });
    EXPECT_EQ(main.runOnce(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(main.runOnce(), 1u);
    EXPECT_EQ(main.runOnce(), 0u);
    main.postAfter(5ms, [&] { log.push_back("delayed"); });
    EXPECT_EQ(main.runOnce(kBound), 1u);
    EXPECT_EQ(log.back(), "delayed");
}

// A delayed task on a worker thread fires after its delay, not before.
TEST_F(RealSchedulerTest, PostAfter_OnWorker_FiresAfterDelay) {
    auto q = scheduler.makeRunLoopThread("timerThread");
    std::atomic<bool> fired{false};
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> firedAfterNs{0};
    q->postAfter(20ms, [&] {
        firedAfterNs = (std::chrono::steady_clock::now() - start).count();
        fired = true;
    });
    EXPECT_TRUE(scheduler.mainQueue().runUntil([&] { return fired.load(); }, kBound));
    EXPECT_GE(Duration(firedAfterNs.load()), 20ms);
}

// Named tasks run in posting order on their worker thread; a cancelled delayed
// one does not run.
TEST_F(RealSchedulerTest, PostNamed_OnWorker_InOrderOnThatThread) {
    Worker w;
    w.q = scheduler.makeRunLoopThread("sendAndDecodeThread");
    std::atomic<bool> done{false};
    EXPECT_TRUE(w.q->postNamedAfter(std::chrono::seconds(30), w, "first"));
    w.q->cancelDelayedTasks(&w);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(w.q->postNamed(w, "second:", Value(i)));
    EXPECT_FALSE(w.q->postNamed(w, "third"));
    w.q->postAfter(5ms, [&] { done = true; });
    EXPECT_TRUE(scheduler.mainQueue().runUntil([&] { return done.load(); }, kBound));
    EXPECT_EQ(w.seen, (std::vector<std::string>{"second:0", "second:1", "second:2", "second:3", "second:4"}));
    EXPECT_NE(w.ranOn, std::this_thread::get_id());
}

// The main queue waits for a worker that itself waits for the main queue:
// both waits keep their own queue running, so neither deadlocks.
TEST_F(RealSchedulerTest, WaitUntil_WorkerWaitsForMainWhileMainWaits_BothComplete) {
    auto worker = scheduler.makeSerialQueue("worker");
    std::atomic<bool> mainAnswered{false}, workerDone{false}, workerSawAnswer{false};
    worker->post([&] {
        scheduler.mainQueue().post([&] { mainAnswered = true; });
        workerSawAnswer = scheduler.waitUntil([&] { return mainAnswered.load(); }, kBound);
        workerDone = true;
        scheduler.mainQueue().post([] {});  // wakes the main queue's wait at once
    });
    EXPECT_TRUE(scheduler.waitUntil([&] { return workerDone.load(); }, kBound));
    EXPECT_TRUE(workerSawAnswer);
}

// A repeating main-thread timer fires again and again until cancelled.
TEST_F(RealSchedulerTest, PostRepeating_OnMain_FiresUntilCancelled) {
    int fires = 0;
    auto timer = scheduler.mainQueue().postRepeating(2ms, [&] { ++fires; });
    EXPECT_TRUE(scheduler.mainQueue().runUntil([&] { return fires >= 3; }, kBound));
    timer.cancel();
    EXPECT_FALSE(timer.isPending());
    EXPECT_EQ(scheduler.mainQueue().pendingTaskCount(), 0u);
}

// A worker's task that throws is reported and the worker goes on; driving the
// main queue from a worker's thread is refused.
TEST_F(RealSchedulerTest, Worker_TaskThrowsOrDrivesMain_ReportedAndRefused) {
    std::mutex m;
    std::vector<SchedulerError> errors;
    Scheduler::setErrorHandler([&](const SchedulerError& e) {
        std::lock_guard lock(m);
        errors.push_back(e);
    });
    auto q = scheduler.makeSerialQueue("worker");
    std::atomic<bool> refused{false}, after{false};
    q->post([] { throw std::runtime_error("boom"); });
    q->post([&] {
        try {
            scheduler.mainQueue().runOnce();
        } catch (const SchedulerUsageError&) {
            refused = true;
        }
        after = true;
    });
    EXPECT_TRUE(scheduler.mainQueue().runUntil([&] { return after.load(); }, kBound));
    EXPECT_TRUE(refused);
    Scheduler::setErrorHandler({});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, SchedulerError::Code::TaskThrew);
    EXPECT_EQ(errors[0].queueName, "worker");
    EXPECT_EQ(errors[0].detail, "boom");
}

// run() on a thread of the host's choice ends on stop() from another thread.
TEST_F(RealSchedulerTest, Run_HandedToThread_EndsOnStop) {
    std::atomic<bool> ran{false};
    std::thread mainThread([&] { scheduler.mainQueue().run(); });
    scheduler.mainQueue().post([&] {
        ran = true;
        scheduler.mainQueue().stop();
    });
    mainThread.join();  // returns only because stop() ended run()
    EXPECT_TRUE(ran);
}

// A queue released from one of its own tasks ends without deadlock.
TEST_F(RealSchedulerTest, ReleaseQueue_FromItsOwnTask_NoDeadlock) {
    auto q = scheduler.makeSerialQueue("selfRelease");
    std::atomic<bool> released{false};
    auto* raw = &q;
    q->post([&, raw] {
        raw->reset();
        released = true;
    });
    EXPECT_TRUE(scheduler.waitUntil([&] { return released.load(); }, kBound));
}

// A worker asleep until a far-off timer is woken by work that comes before
// it: an immediate task runs at once, and timers queued behind a nearer one
// (which wake nobody when queued) still run in due order and not early.
TEST_F(RealSchedulerTest, Post_WorkerAsleepUntilFarTimer_EarlierWorkRunsInDueOrder) {
    auto q = scheduler.makeRunLoopThread("timerThread");
    std::mutex m;
    std::vector<std::string> order;
    std::vector<Duration> at;
    const auto start = std::chrono::steady_clock::now();
    auto note = [&](std::string what) {
        std::lock_guard lock(m);
        order.push_back(std::move(what));
        at.push_back(std::chrono::steady_clock::now() - start);
    };
    q->postAfter(kBound * 4, [&] { note("far"); });
    q->postAfter(300ms, [&] { note("near"); });
    q->postAfter(400ms, [&] { note("late"); });
    q->postAfter(350ms, [&] { note("between"); });
    q->post([&] { note("now"); });
    EXPECT_TRUE(scheduler.waitUntil(
        [&] {
            std::lock_guard lock(m);
            return order.size() == 4;
        },
        kBound));
    std::lock_guard lock(m);
    ASSERT_EQ(order, (std::vector<std::string>{"now", "near", "between", "late"}));
    EXPECT_LT(at[0], 250ms);  // not left waiting for the timer that was first
    EXPECT_GE(at[1], 300ms);
    EXPECT_GE(at[2], 350ms);
    EXPECT_GE(at[3], 400ms);
}
