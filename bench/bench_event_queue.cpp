// The gateway SDK's event queue against a bare mutex + condition variable +
// deque passing the same records, in one binary. Each run posts 10,000
// events while the consumer is held busy by a first event, then releases it
// and waits until every event has been handed over. Timed per event. After
// the runs the program prints ours / reference against its goal.
#include "Nebrik/core-sdk/src/sdk/event/CoreController.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"
#include "Platform/Dispatch/RealScheduler.h"
#include "Platform/Dispatch/Scheduler.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kEvents = 10000;

// Counts the events it is handed; the first one waits until released.
class CountingListener : public trovix::CoreEventListener {
public:
    // fetch_add returns the old count, so only the first event sees 0 and spins here. It is
    // counted before it spins, so a nonzero count tells the posting thread that the consumer is
    // held.
    void handle(const std::shared_ptr<trovix::GDRLEvent>&) override {
        if (count.fetch_add(1) == 0) {
            while (!released.load()) std::this_thread::yield();
        }
    }
    std::atomic<int> count{0};
    std::atomic<bool> released{false};
};

// A fresh dictionary for every post, so both benchmarks pay for the same allocation inside the
// timed loop.
std::shared_ptr<platform::Dictionary> record() {
    auto data = std::make_shared<platform::Dictionary>();
    data->set("message", platform::Value(std::int64_t{19}));
    return data;
}

void BM_CoreController(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = trovix::CoreController::make();
        auto listener = std::make_shared<CountingListener>();
        controller->addListener(7, listener);
        // This first event only occupies the consumer. Timing resumes once it has been counted, so
        // all 10,000 timed posts meet a busy consumer.
        controller->sendToQueue(7, record());
        while (listener->count.load() == 0) std::this_thread::yield();
        state.ResumeTiming();
        for (int i = 0; i < kEvents; ++i) controller->sendToQueue(7, record());
        listener->released.store(true);
        while (listener->count.load() < kEvents + 1) std::this_thread::yield();
        state.PauseTiming();
        // Shutdown is waited for with the timer stopped, so the 1 ms polling steps stay out of the
        // result.
        controller->retire();
        while (!controller->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
    // The holding event is posted untimed and left out: five iterations count as 50,000 items,
    // though 50,005 are handled.
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_MutexConditionDeque(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::shared_ptr<platform::Dictionary>> queue;
        std::atomic<int> count{0};
        std::atomic<bool> released{false};
        std::thread consumer([&] {
            while (count.load() < kEvents + 1) {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return !queue.empty(); });
                // The item stays at the front while it is handled. Only this thread pops and the
                // producer only appends, so pop_front below removes the same item.
                auto item = queue.front();
                // The lock must be free during handling: the producer needs it for its posts
                // before it sets released, so holding it here would leave both threads waiting for
                // each other.
                lock.unlock();
                if (count.fetch_add(1) == 0) {
                    while (!released.load()) std::this_thread::yield();
                }
                lock.lock();
                queue.pop_front();
            }
        });
        {
            std::lock_guard lock(m);
            queue.push_back(record());
        }
        cv.notify_one();
        while (count.load() == 0) std::this_thread::yield();
        state.ResumeTiming();
        for (int i = 0; i < kEvents; ++i) {
            {
                std::lock_guard lock(m);
                queue.push_back(record());
            }
            cv.notify_one();
        }
        released.store(true);
        while (count.load() < kEvents + 1) std::this_thread::yield();
        state.PauseTiming();
        // The last item is counted before it is popped, so the consumer may still be using the
        // queue and mutex. It must be joined before those locals are destroyed.
        consumer.join();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// The fixed count becomes part of the benchmark's name, which main looks up with /iterations:5, so
// change both together.
BENCHMARK(BM_CoreController)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MutexConditionDeque)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Installed before any controller is made. BM_CoreController only spins on its counters and
    // drives no scheduler itself, so its events have to be handled on another thread.
    platform::Scheduler::setCurrent(std::make_shared<platform::RealScheduler>());
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("events posted while the runner is busy", "BM_CoreController/iterations:5",
                        "BM_MutexConditionDeque/iterations:5", 1.5);
    benchmark::Shutdown();
    return 0;
}
