#include "Platform/Text/Date.h"
#include "Platform/Dispatch/RunOnce.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {
class VirtualSchedulerTest : public ::testing::Test {
protected:
    std::shared_ptr<VirtualScheduler> vs = VirtualScheduler::install();
    std::vector<std::string> log;
    Task note(std::string s) {
        return [this, s] { log.push_back(s); };
    }
};
}  // namespace

// Tasks of several queues due at the same time run in posting order; work a
// task posts for now runs in the same drive, after what was already queued.
TEST_F(VirtualSchedulerTest, RunUntilIdle_TasksOnSeveralQueues_RunInPostingOrder) {
    auto a = vs->makeSerialQueue("a");
    auto b = vs->makeRunLoopThread("b");
    a->post(note("a1"));
    b->post([&] {
        log.push_back("b1");
        vs->mainQueue().post(note("main-from-b1"));
    });
    vs->mainQueue().post(note("main1"));
    a->post(note("a2"));

    EXPECT_EQ(vs->runUntilIdle(), 5u);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "main1", "a2", "main-from-b1"}));
    EXPECT_EQ(vs->elapsed(), 0ns);
}

// Delayed tasks run in due order, same due time in posting order, each with
// the clock at its due time; runFor leaves the clock at the end of the span.
TEST_F(VirtualSchedulerTest, RunFor_DelayedTasks_FireInDueOrderAtTheirTimes) {
    auto q = vs->makeRunLoopThread("timerThread");
    std::vector<Duration> seenAt;
    auto at = [&](std::string s) {
        return [&, s] {
            log.push_back(s);
            seenAt.push_back(vs->elapsed());
        };
    };
    q->postAfter(2s, at("q2s"));
    vs->mainQueue().postAfter(1s, at("m1s"));
    q->postAfter(1s, at("q1s"));
    q->post(at("now"));

    EXPECT_EQ(vs->runFor(999ms), 1u);
    EXPECT_EQ(vs->runFor(1500ms), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "m1s", "q1s", "q2s"}));
    EXPECT_EQ(seenAt, (std::vector<Duration>{0ns, 1s, 1s, 2s}));
    EXPECT_EQ(vs->elapsed(), 2499ms);
}

// A task that posts follow-up work with a delay sees it fire within the same
// drive when it falls inside the span; an hour of virtual time takes no time.
TEST_F(VirtualSchedulerTest, RunUntil_ChainOfDelayedPosts_AllRunWithoutSleeping) {
    auto q = vs->makeSerialQueue("q");
    int hops = 0;
    std::function<void()> hop = [&] {
        if (++hops < 60) q->postAfter(1min, hop);
    };
    q->postAfter(1min, hop);
    const auto wallStart = std::chrono::steady_clock::now();
    vs->runUntil(vs->now() + 1h);
    EXPECT_EQ(hops, 60);
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart, 1s);
    EXPECT_EQ(vs->pendingTaskCount(), 0u);
}

// runUntilIdle runs what is due now but does not move the clock to a delayed task.
TEST_F(VirtualSchedulerTest, RunUntilIdle_OnlyDelayedWork_ClockStays) {
    bool fired = false;
    vs->mainQueue().postAfter(1ms, [&] { fired = true; });
    EXPECT_EQ(vs->runUntilIdle(), 0u);
    EXPECT_FALSE(fired);
    EXPECT_EQ(vs->elapsed(), 0ns);
    vs->runFor(1ms);
    EXPECT_TRUE(fired);
}

// A cancelled delayed task never runs and leaves its queue at once; cancelling
// after it ran, or twice, does nothing.
TEST_F(VirtualSchedulerTest, Cancel_DelayedTask_NeverRunsAndIsDropped) {
    auto q = vs->makeSerialQueue("q");
    auto kept = q->postAfter(1s, note("kept"));
    auto dropped = q->postAfter(1s, note("dropped"));
    EXPECT_TRUE(dropped.isPending());
    dropped.cancel();
    dropped.cancel();
    EXPECT_FALSE(dropped.isPending());
    EXPECT_EQ(q->pendingTaskCount(), 1u);

    vs->runFor(2s);
    EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(kept.isPending());
    kept.cancel();
    EXPECT_FALSE(TaskHandle().isPending());
}

// A task can cancel a later task of another queue that is due at the same time.
TEST_F(VirtualSchedulerTest, Cancel_FromEarlierTaskAtSameTime_LaterTaskSkipped) {
    auto a = vs->makeSerialQueue("a");
    auto b = vs->makeSerialQueue("b");
    TaskHandle second;
    a->postAfter(1s, [&] {
        log.push_back("first");
        second.cancel();
    });
    second = b->postAfter(1s, note("second"));
    vs->runFor(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

// A repeating timer fires once per interval, keeps firing until cancelled,
// and a timer may cancel itself from its own run.
TEST_F(VirtualSchedulerTest, PostRepeating_Timer_FiresEveryIntervalUntilCancelled) {
    std::vector<Duration> fires;
    auto timer = vs->mainQueue().postRepeating(250ms, [&] { fires.push_back(vs->elapsed()); });
    vs->runFor(1s);
    EXPECT_EQ(fires, (std::vector<Duration>{250ms, 500ms, 750ms, 1s}));
    EXPECT_TRUE(timer.isPending());
    timer.cancel();
    vs->runFor(1s);
    EXPECT_EQ(fires.size(), 4u);

    int selfRuns = 0;
    TaskHandle self;
    self = vs->mainQueue().postRepeating(1s, [&] {
        if (++selfRuns == 3) self.cancel();
    });
    vs->runFor(10s);
    EXPECT_EQ(selfRuns, 3);
    EXPECT_EQ(vs->pendingTaskCount(), 0u);
    EXPECT_FALSE(vs->mainQueue().postRepeating(0ms, [] {}).valid());
}

// Each queue knows when it runs the current task; outside any task the
// test's thread is the main thread.
TEST_F(VirtualSchedulerTest, IsCurrent_InsideTasks_OnlyTheRunningQueue) {
    auto a = vs->makeSerialQueue("a");
    auto b = vs->makeRunLoopThread("b");
    MainQueue& main = vs->mainQueue();
    EXPECT_TRUE(main.isCurrent());
    EXPECT_FALSE(a->isCurrent());
    EXPECT_EQ(vs->currentQueue().get(), &main);

    bool checked = false;
    a->post([&] {
        EXPECT_TRUE(a->isCurrent());
        EXPECT_FALSE(b->isCurrent());
        EXPECT_FALSE(main.isCurrent());
        EXPECT_EQ(vs->currentQueue(), a);
        checked = true;
    });
    vs->runUntilIdle();
    EXPECT_TRUE(checked);

    bool offThread = true;
    std::thread([&] { offThread = main.isCurrent() || vs->currentQueue() != nullptr; }).join();
    EXPECT_FALSE(offThread);
}

// A main-queue task that waits for a worker's answer gets it: the wait drives
// every queue in virtual time, so the worker's reply posted back to the main
// queue runs while the main task waits, and the worker's own wait for the main
// queue is served too (neither blocks the other).
TEST_F(VirtualSchedulerTest, WaitUntil_MainWaitsForWorkerThatWaitsForMain_BothComplete) {
    auto worker = vs->makeRunLoopThread("sendAndDecodeThread");
    bool mainAnswered = false, workerDone = false, mainSawWorker = false;
    Duration doneAt{};
    vs->mainQueue().post([&] {
        worker->postAfter(100ms, [&] {
            vs->mainQueue().post([&] { mainAnswered = true; });
            EXPECT_TRUE(vs->waitUntil([&] { return mainAnswered; }, 1s));
            workerDone = true;
        });
        mainSawWorker = vs->waitUntil([&] { return workerDone; }, 5s);
        doneAt = vs->elapsed();
    });
    vs->runUntilIdle();
    EXPECT_TRUE(mainSawWorker);
    EXPECT_EQ(doneAt, 100ms);
}

// A wait whose condition never holds ends at its timeout, in virtual time,
// after running the work due meanwhile.
TEST_F(VirtualSchedulerTest, WaitUntil_ConditionNeverHolds_FalseAtTimeout) {
    int ran = 0;
    vs->mainQueue().postAfter(300ms, [&] { ++ran; });
    vs->mainQueue().postAfter(3s, [&] { ++ran; });
    EXPECT_FALSE(vs->waitUntil([] { return false; }, 1400ms));
    EXPECT_EQ(vs->elapsed(), 1400ms);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(vs->runUntil([&] { return ran == 2; }, 10s));
    EXPECT_EQ(vs->elapsed(), 3s);
}

// The main queue's drive calls drive the virtual world: run() ends on stop(),
// runOnce() waits in virtual time for the first task within its limit.
TEST_F(VirtualSchedulerTest, MainQueueDrive_VirtualBackend_DrivesAllQueues) {
    auto q = vs->makeSerialQueue("q");
    MainQueue& main = vs->mainQueue();
    q->postAfter(2s, note("q"));
    EXPECT_EQ(main.runOnce(1s), 0u);
    EXPECT_EQ(vs->elapsed(), 1s);
    EXPECT_EQ(main.runOnce(5s), 1u);
    EXPECT_EQ(vs->elapsed(), 2s);

    main.postRepeating(1s, note("tick"));
    q->postAfter(3500ms, [&] { main.stop(); });
    main.run();
    EXPECT_EQ(log, (std::vector<std::string>{"q", "tick", "tick", "tick"}));
    EXPECT_EQ(vs->elapsed(), 5500ms);
}

// With a wall-clock start set, Date::now() moves with virtual time only.
TEST_F(VirtualSchedulerTest, SetWallClockStart_RunFor_DateMovesWithVirtualTime) {
    vs->setWallClockStart(Date(1714572202.0));
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince1970(), 1714572202.0);
    vs->runFor(1500ms);
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince1970(), 1714572203.5);
}

// Driving a virtual scheduler from another thread is refused; posting from
// one is fine and runs on the next drive.
TEST_F(VirtualSchedulerTest, Drive_FromOtherThread_Refused) {
    bool refused = false;
    std::thread([&] {
        try {
            vs->runUntilIdle();
        } catch (const SchedulerUsageError&) {
            refused = true;
        }
        vs->mainQueue().post(note("posted from a thread"));
    }).join();
    EXPECT_TRUE(refused);
    vs->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"posted from a thread"}));
}

// An exception from a task leaves the drive call; a repeating timer that threw
// stays scheduled.
TEST_F(VirtualSchedulerTest, Drive_TaskThrows_ExceptionReachesCallerTimerStays) {
    int runs = 0;
    vs->mainQueue().postRepeating(1s, [&] {
        if (++runs == 1) throw std::runtime_error("boom");
    });
    EXPECT_THROW(vs->runFor(1s), std::runtime_error);
    vs->runFor(1s);
    EXPECT_EQ(runs, 2);
}

// Releasing a queue drops its pending work.
TEST_F(VirtualSchedulerTest, ReleaseQueue_PendingTasks_Dropped) {
    auto q = vs->makeSerialQueue("q");
    q->postAfter(1s, note("never"));
    q.reset();
    vs->runFor(2s);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(vs->pendingTaskCount(), 0u);
}

// The current scheduler is the installed one; clearing it brings back a real one.
TEST(SchedulerCurrent, SetCurrent_InstallAndClear_SwitchesBackend) {
    auto vs = VirtualScheduler::install();
    EXPECT_EQ(Scheduler::current(), vs);
    Scheduler::setCurrent(nullptr);
    auto real = Scheduler::current();
    EXPECT_NE(real, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<VirtualScheduler>(real), nullptr);
    EXPECT_EQ(Scheduler::current(), real);
}

// Seconds as the protocols give them become durations; nonsense becomes zero.
TEST(SchedulerTime, DurationFromSeconds_Cases_RoundedOrZero) {
    EXPECT_EQ(durationFromSeconds(1.4), 1400ms);
    EXPECT_EQ(durationFromSeconds(0.2), 200ms);
    EXPECT_EQ(durationFromSeconds(-1), Duration::zero());
    EXPECT_EQ(durationFromSeconds(std::nan("")), Duration::zero());
    EXPECT_EQ(durationFromSeconds(1e300), Duration::max());
}

// RunOnce runs its function once even when many threads race to it.
TEST(RunOnce, Call_ManyThreads_RunsOnce) {
    RunOnce once;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { once([&] { ++runs; }); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs, 1);
}
