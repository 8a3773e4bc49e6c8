// The real scheduler against a raw mutex + condition-variable hand-off, in
// one binary:
//   - hand-off: another thread passes a task to the main thread, timed from
//     the moment it hands the task over to the moment the task starts;
//   - lateness: a task delayed by 1 ms, timed from its due time to the moment
//     it starts.
// Both measures are per iteration (manual time). After the runs the program
// prints each scheduler/raw ratio: near 1 means the scheduler adds little to
// the bare primitives it stands on.
#include "Platform/Dispatch/RealScheduler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDelay = 1ms;
constexpr int kHandOffIterations = 3000;
constexpr int kDelayedIterations = 300;

std::map<std::string, double>& meanNs() {
    static std::map<std::string, double> m;
    return m;
}

platform::RealScheduler& scheduler() {
    static platform::RealScheduler s;  // made on the benchmark thread, which thus is the main thread
    return s;
}

// A thread that runs `action` each time it is triggered; the same for both
// variants, so only the hand-off itself differs.
class Helper {
public:
    explicit Helper(std::function<void()> action) : action_(std::move(action)), thread_([this] { loop(); }) {}
    ~Helper() {
        {
            std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    void trigger() {
        {
            std::lock_guard lock(m_);
            go_ = true;
        }
        cv_.notify_one();
    }

private:
    void loop() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return go_ || quit_; });
            if (quit_) return;
            go_ = false;
            lock.unlock();
            action_();
            lock.lock();
        }
    }
    std::function<void()> action_;
    std::mutex m_;
    std::condition_variable cv_;
    bool go_ = false, quit_ = false;
    std::thread thread_;
};

void finish(benchmark::State& state, const char* name, double totalNs) {
    const double mean = totalNs / static_cast<double>(state.iterations());
    meanNs()[name] = mean;
    state.counters["mean_us"] = mean / 1000.0;
}

void BM_SchedulerHandOffToMain(benchmark::State& state) {
    platform::MainQueue& main = scheduler().mainQueue();
    std::atomic<bool> done{false};
    std::atomic<Clock::rep> latency{0};
    Helper helper([&] {
        const auto handedAt = Clock::now();
        main.post([&, handedAt] {
            latency = (Clock::now() - handedAt).count();
            done = true;
        });
    });
    double total = 0;
    for (auto _ : state) {
        done = false;
        helper.trigger();
        main.runUntil([&] { return done.load(); }, 1s);
        const double ns = static_cast<double>(latency.load());
        total += ns;
        state.SetIterationTime(ns / 1e9);
    }
    finish(state, "handoff_scheduler", total);
}

void BM_RawHandOff(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> inbox;
    Clock::rep latency = 0;
    Helper helper([&] {
        const auto handedAt = Clock::now();
        {
            std::lock_guard lock(m);
            inbox.push_back([&, handedAt] { latency = (Clock::now() - handedAt).count(); });
        }
        cv.notify_one();
    });
    double total = 0;
    for (auto _ : state) {
        helper.trigger();
        std::function<void()> task;
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return !inbox.empty(); });
            task = std::move(inbox.front());
            inbox.pop_front();
        }
        task();
        const double ns = static_cast<double>(latency);
        total += ns;
        state.SetIterationTime(ns / 1e9);
    }
    finish(state, "handoff_raw", total);
}

void BM_SchedulerDelayedLateness(benchmark::State& state) {
    platform::MainQueue& main = scheduler().mainQueue();
    double total = 0;
    for (auto _ : state) {
        bool done = false;
        Clock::rep late = 0;
        const auto due = Clock::now() + kDelay;
        main.postAfter(kDelay, [&] {
            late = (Clock::now() - due).count();
            done = true;
        });
        main.runUntil([&] { return done; }, 1s);
        total += static_cast<double>(late);
        state.SetIterationTime(static_cast<double>(late) / 1e9);
    }
    finish(state, "delayed_scheduler", total);
}

void BM_RawDelayedLateness(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    double total = 0;
    for (auto _ : state) {
        const auto due = Clock::now() + kDelay;
        {
            std::unique_lock lock(m);
            while (cv.wait_until(lock, due) != std::cv_status::timeout) {
            }
        }
        const auto late = (Clock::now() - due).count();
        total += static_cast<double>(late);
        state.SetIterationTime(static_cast<double>(late) / 1e9);
    }
    finish(state, "delayed_raw", total);
}

BENCHMARK(BM_SchedulerHandOffToMain)->Iterations(kHandOffIterations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawHandOff)->Iterations(kHandOffIterations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SchedulerDelayedLateness)->Iterations(kDelayedIterations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDelayedLateness)->Iterations(kDelayedIterations)->UseManualTime()->Unit(benchmark::kMicrosecond);

void printRatio(const char* what, const char* ours, const char* raw) {
    const auto& m = meanNs();
    auto a = m.find(ours), b = m.find(raw);
    if (a == m.end() || b == m.end() || b->second <= 0) return;
    std::printf("%s: scheduler %.1f us, raw %.1f us, ratio %.2f\n", what, a->second / 1000.0, b->second / 1000.0,
                a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    scheduler();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio("hand-off to the main queue", "handoff_scheduler", "handoff_raw");
    printRatio("delayed task lateness (1 ms)", "delayed_scheduler", "delayed_raw");
    return 0;
}
