#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A target in the style of the reader channel's controllers.
class Controller {
public:
    explicit Controller(std::string tag, std::vector<std::string>& log) : tag_(std::move(tag)), log_(log) {}

    void Timer_StopTimer() { log_.push_back(tag_ + ":stop"); }
    void Timer_CheckAndNotifyTimeout() { log_.push_back(tag_ + ":check"); }
    void handleAnalyseByteStuffingData_C11(const Value& data) {
        const std::string* text = data.ifText();
        log_.push_back(tag_ + ":c11:" + (text ? *text : std::string("?")));
    }

    static const NamedTaskTable<Controller>& namedTasks() {
        static const NamedTaskTable<Controller> table{
            {"Timer_StopTimer", &Controller::Timer_StopTimer},
            {"Timer_CheckAndNotifyTimeout", &Controller::Timer_CheckAndNotifyTimeout},
            {"handleAnalyseByteStuffingData_C11:", &Controller::handleAnalyseByteStuffingData_C11},
        };
        return table;
    }

private:
    std::string tag_;
    std::vector<std::string>& log_;
};

class NamedTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scheduler::setErrorHandler([this](const SchedulerError& e) { errors.push_back(e); });
    }
    void TearDown() override { Scheduler::setErrorHandler({}); }

    std::shared_ptr<VirtualScheduler> vs = VirtualScheduler::install();
    std::shared_ptr<TaskQueue> thread = vs->makeRunLoopThread("sendAndDecodeThread");
    std::vector<std::string> log;
    std::vector<SchedulerError> errors;
    Controller a{"A", log};
    Controller b{"B", log};
};

}  // namespace

// Named tasks run on their thread in posting order, with their data.
TEST_F(NamedTaskTest, PostNamed_KnownNames_RunInPostingOrderOnTheThread) {
    bool onThread = true;
    EXPECT_TRUE(thread->postNamed(a, "handleAnalyseByteStuffingData_C11:", Value("0102")));
    EXPECT_TRUE(thread->postNamed(b, "Timer_StopTimer"));
    thread->post([&] { onThread = thread->isCurrent(); });
    EXPECT_TRUE(thread->postNamed(a, "Timer_CheckAndNotifyTimeout"));
    vs->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"A:c11:0102", "B:stop", "A:check"}));
    EXPECT_TRUE(onThread);
}

// A name outside the target's table is refused and reported, never run;
// near-misses (missing colon, other case) are unknown too.
TEST_F(NamedTaskTest, PostNamed_UnknownNames_RefusedAndReported) {
    const char* names[] = {"Timer_Unknown", "handleAnalyseByteStuffingData_C11", "timer_stoptimer", "", "system"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(thread->postNamed(a, name));
        EXPECT_FALSE(thread->postNamedAfter(1s, a, name));
    }
    EXPECT_EQ(thread->pendingTaskCount(), 0u);
    vs->runFor(2s);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(errors.size(), 10u);
    EXPECT_EQ(errors[0].code, SchedulerError::Code::UnknownTaskName);
    EXPECT_EQ(errors[0].queueName, "sendAndDecodeThread");
    EXPECT_EQ(errors[0].detail, "Timer_Unknown");
}

// Cancelling one named task of a target leaves its other names and the same
// name of other targets.
TEST_F(NamedTaskTest, CancelDelayedTask_OneNameOfTarget_OthersStillRun) {
    thread->postNamedAfter(2s, a, "Timer_CheckAndNotifyTimeout");
    thread->postNamedAfter(2s, a, "Timer_CheckAndNotifyTimeout");
    thread->postNamedAfter(1s, a, "Timer_StopTimer");
    thread->postNamedAfter(2s, b, "Timer_CheckAndNotifyTimeout");
    EXPECT_EQ(thread->cancelDelayedTask(&a, "Timer_CheckAndNotifyTimeout"), 2u);
    vs->runFor(3s);
    EXPECT_EQ(log, (std::vector<std::string>{"A:stop", "B:check"}));
}

// Cancelling all of a target drops only its delayed tasks: its immediate
// tasks, other targets' tasks and plain delayed tasks stay.
TEST_F(NamedTaskTest, CancelDelayedTasks_AllOfTarget_OnlyItsDelayedTasksDropped) {
    thread->postNamedAfter(1s, a, "Timer_StopTimer");
    thread->postNamedAfter(500ms, a, "handleAnalyseByteStuffingData_C11:", Value("x"));
    thread->postNamed(a, "Timer_CheckAndNotifyTimeout");
    thread->postNamedAfter(1s, b, "Timer_StopTimer");
    thread->postAfter(1s, [&] { log.push_back("plain"); });
    EXPECT_EQ(thread->cancelDelayedTasks(&a), 2u);
    EXPECT_EQ(thread->cancelDelayedTasks(&a), 0u);
    vs->runFor(2s);
    EXPECT_EQ(log, (std::vector<std::string>{"A:check", "B:stop", "plain"}));
}

// Cancel is per queue: the same target's tasks on another thread stay, as a
// run loop cancels only what was scheduled on it.
TEST_F(NamedTaskTest, CancelDelayedTasks_OtherQueue_Untouched) {
    auto timerThread = vs->makeRunLoopThread("timerThread");
    timerThread->postNamedAfter(1s, a, "Timer_CheckAndNotifyTimeout");
    thread->postNamedAfter(1s, a, "Timer_StopTimer");
    thread->cancelDelayedTasks(&a);
    vs->runFor(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"A:check"}));
}

// A cancel posted by name to the timer thread (the "stop the timer on all
// threads" pattern) removes the check scheduled there, which then never fires.
TEST_F(NamedTaskTest, CancelFromOwnThread_QueuedByName_TimerCheckNeverFires) {
    struct Timer {
        std::shared_ptr<TaskQueue> q;
        int checks = 0;
        void Timer_StartTimerWithMaxResendCount() { q->postNamedAfter(2s, *this, "Timer_CheckAndNotifyTimeout"); }
        void Timer_CheckAndNotifyTimeout() { ++checks; }
        void Timer_StopTimer() { q->cancelDelayedTask(this, "Timer_CheckAndNotifyTimeout"); }
        static const NamedTaskTable<Timer>& namedTasks() {
            static const NamedTaskTable<Timer> table{
                {"Timer_StartTimerWithMaxResendCount", &Timer::Timer_StartTimerWithMaxResendCount},
                {"Timer_CheckAndNotifyTimeout", &Timer::Timer_CheckAndNotifyTimeout},
                {"Timer_StopTimer", &Timer::Timer_StopTimer},
            };
            return table;
        }
    };
    Timer t{vs->makeRunLoopThread("timerThread")};
    t.q->postNamed(t, "Timer_StartTimerWithMaxResendCount");
    vs->runFor(1s);
    t.q->postNamed(t, "Timer_StopTimer");
    vs->runFor(5s);
    EXPECT_EQ(t.checks, 0);

    t.q->postNamed(t, "Timer_StartTimerWithMaxResendCount");
    vs->runFor(2s);
    EXPECT_EQ(t.checks, 1);
}

// A target held weakly that is gone when its task comes due is skipped; a
// living one runs.
TEST_F(NamedTaskTest, PostNamedWeak_TargetGone_TaskSkipped) {
    auto gone = std::make_shared<Controller>("gone", log);
    auto alive = std::make_shared<Controller>("alive", log);
    EXPECT_TRUE(thread->postNamedAfter(1s, gone, "Timer_StopTimer"));
    EXPECT_TRUE(thread->postNamed(std::weak_ptr<Controller>(alive), "Timer_StopTimer"));
    gone.reset();
    vs->runFor(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"alive:stop"}));
}

// A table with a name twice, an empty name or a null member is a mistake of
// its writer and throws at once.
TEST(NamedTaskTable, Construct_BadTables_Throw) {
    struct T {
        void f() {}
        void g(const Value&) {}
    };
    EXPECT_THROW((NamedTaskTable<T>{{"f", &T::f}, {"f", &T::g}}), SchedulerUsageError);
    EXPECT_THROW((NamedTaskTable<T>{{"", &T::f}}), SchedulerUsageError);
    EXPECT_THROW((NamedTaskTable<T>{{"f", static_cast<void (T::*)()>(nullptr)}}), SchedulerUsageError);
    NamedTaskTable<T> ok{{"f", &T::f}, {"g:", &T::g}};
    EXPECT_NE(ok.find("g:"), nullptr);
    EXPECT_EQ(ok.find("g"), nullptr);
}
