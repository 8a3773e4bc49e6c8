// Measures the protocol controller's receive road in real time: from a
// reader message's bytes handed to the channel layer (as the Bluetooth LE
// link hands them) to the delegate call on the main queue, through
// reassembly and checks on the send-and-decode thread, the decoder and its
// 0.12 s delayed report. epsilon = that time minus 0.12 s, over 40 samples,
// against the same hops done with raw mutex and condition-variable hand-offs
// around a 0.12 s sleep in this binary. Prints median and p99 of both and the
// ratio of the medians; a negative epsilon (a report before its delay) is a
// fault and fails the run.
//
// A second pair carries the road on to the device facade's delegate: the
// facade's callback dispatcher takes the record on the main queue and posts
// the typed delegate call to the main queue again; its reference has one
// more condition-variable hand-off (through a relay thread).
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"
#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary/Wrapper/ZAZezovaControllerDelegate.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using platform::Bytes;
using simulators::SimulatedReaderCodec;

constexpr int kSamples = 40;
constexpr double kDelaySeconds = 0.12;

struct Stats {
    double median = 0, p99 = 0, min = 0;
};
Stats ours, reference, oursFacade, referenceFacade;

Stats statsOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Stats s;
    s.min = v.front();
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(v.size())))];
    return s;
}

class TimingDelegate : public trovix::EmvDevice3_MainControllerDelegate {
public:
    std::atomic<long long> calls{0};
    Clock::time_point last;
    void onEmvDeviceGenericCallback(const platform::Dictionary&) override {
        last = Clock::now();  // on the main queue, driven by this thread
        ++calls;
    }
};

void BM_ProtocolReceive_ToDelegate(benchmark::State& state) {
    auto delegate = std::make_shared<TimingDelegate>();
    auto main = trovix::EmvDevice3_MainController::sharedController();
    main->setDelegate(delegate);
    trovix::EmvDevice3_CommModeController::sharedController().setCommMode("bench", 3);
    trovix::EmvDevice3_CmdTempData::sharedInstance().setCurrDeviceInfoDictionaryWithKey(
        "kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "0500ABCD");
    auto channel = trovix::CH3_GenericChannelController::sharedController();
    auto& mainQueue = platform::Scheduler::current()->mainQueue();
    // A check-card result carrying an error status: decoded, reported 0.12 s later.
    const Bytes frame = SimulatedReaderCodec::c11Frame(
        SimulatedReaderCodec::payloadCommand("0102", platform::bytesFromHex("DF822D0105"), 0x00), 0x00, 0x00);
    std::vector<double> epsilon;
    for (auto _ : state) {
        epsilon.clear();
        for (int k = 0; k < kSamples; ++k) {
            const long long before = delegate->calls.load();
            const auto start = Clock::now();
            channel->onBTv4DataReceived(frame);
            if (!mainQueue.runUntil([&] { return delegate->calls.load() > before; }, std::chrono::seconds(2))) {
                state.SkipWithError("no report reached the delegate");
                return;
            }
            epsilon.push_back(std::chrono::duration<double>(delegate->last - start).count() - kDelaySeconds);
            mainQueue.runFor(std::chrono::milliseconds(5));  // let the acknowledgement and timers settle
        }
    }
    ours = statsOf(epsilon);
    state.counters["median_ms"] = ours.median * 1e3;
    state.counters["p99_ms"] = ours.p99 * 1e3;
}

// The facade's delegate: the error report of the frame below arrives as onError.
class TimingFacadeDelegate : public trovix::ZAZezovaControllerDelegate {
public:
    std::atomic<long long> calls{0};
    Clock::time_point last;
    void onError(trovix::ZAZezovaErrorType, const std::string&) override { stamp(); }
    void onReturnCheckCardResult(trovix::ZAZezovaCheckCardResult, const platform::Dictionary&) override { stamp(); }

private:
    void stamp() {
        last = Clock::now();  // on the main queue, after the dispatcher's own post
        ++calls;
    }
};

void BM_ProtocolReceive_ToFacadeDelegate(benchmark::State& state) {
    auto delegate = std::make_shared<TimingFacadeDelegate>();
    auto facade = trovix::ZAZezovaController::sharedController();
    facade->setDelegate(delegate);
    trovix::EmvDevice3_CommModeController::sharedController().setCommMode("bench", 3);
    trovix::EmvDevice3_CmdTempData::sharedInstance().setCurrDeviceInfoDictionaryWithKey(
        "kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "0500ABCD");
    auto channel = trovix::CH3_GenericChannelController::sharedController();
    auto& mainQueue = platform::Scheduler::current()->mainQueue();
    const Bytes frame = SimulatedReaderCodec::c11Frame(
        SimulatedReaderCodec::payloadCommand("0102", platform::bytesFromHex("DF822D0105"), 0x00), 0x00, 0x00);
    std::vector<double> epsilon;
    for (auto _ : state) {
        epsilon.clear();
        for (int k = 0; k < kSamples; ++k) {
            const long long before = delegate->calls.load();
            const auto start = Clock::now();
            channel->onBTv4DataReceived(frame);
            if (!mainQueue.runUntil([&] { return delegate->calls.load() > before; }, std::chrono::seconds(2))) {
                state.SkipWithError("no report reached the facade's delegate");
                return;
            }
            epsilon.push_back(std::chrono::duration<double>(delegate->last - start).count() - kDelaySeconds);
            mainQueue.runFor(std::chrono::milliseconds(5));
        }
    }
    facade->setDelegate(nullptr);
    oursFacade = statsOf(epsilon);
    state.counters["median_ms"] = oursFacade.median * 1e3;
    state.counters["p99_ms"] = oursFacade.p99 * 1e3;
}

// Main -> worker (sleeping the delay) -> main, with `relays` more hand-offs
// through a relay thread on the way back.
Stats referenceHandOffs(benchmark::State& state, int relays) {
    std::mutex m;
    std::condition_variable cv;
    bool toWorker = false, toRelay = false, toMain = false, quit = false;
    std::thread worker([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return toWorker || quit; });
            if (quit) return;
            toWorker = false;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::duration<double>(kDelaySeconds));
            lock.lock();
            (relays > 0 ? toRelay : toMain) = true;
            cv.notify_all();
        }
    });
    std::thread relay([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return toRelay || quit; });
            if (quit) return;
            toRelay = false;
            toMain = true;
            cv.notify_all();
        }
    });
    std::vector<double> epsilon;
    for (auto _ : state) {
        epsilon.clear();
        for (int k = 0; k < kSamples; ++k) {
            const auto start = Clock::now();
            std::unique_lock lock(m);
            toWorker = true;
            cv.notify_all();
            cv.wait(lock, [&] { return toMain; });
            toMain = false;
            epsilon.push_back(std::chrono::duration<double>(Clock::now() - start).count() - kDelaySeconds);
        }
    }
    {
        std::lock_guard lock(m);
        quit = true;
    }
    cv.notify_all();
    worker.join();
    relay.join();
    return statsOf(epsilon);
}

void BM_Reference_MutexCondvar_OneMoreHandOff(benchmark::State& state) {
    referenceFacade = referenceHandOffs(state, 1);
    state.counters["median_ms"] = referenceFacade.median * 1e3;
    state.counters["p99_ms"] = referenceFacade.p99 * 1e3;
}

void BM_Reference_MutexCondvar(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    bool toWorker = false, toMain = false, quit = false;
    Clock::time_point reported;
    std::thread worker([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return toWorker || quit; });
            if (quit) return;
            toWorker = false;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::duration<double>(kDelaySeconds));
            lock.lock();
            toMain = true;
            cv.notify_all();
        }
    });
    std::vector<double> epsilon;
    for (auto _ : state) {
        epsilon.clear();
        for (int k = 0; k < kSamples; ++k) {
            const auto start = Clock::now();
            std::unique_lock lock(m);
            toWorker = true;
            cv.notify_all();
            cv.wait(lock, [&] { return toMain; });
            toMain = false;
            reported = Clock::now();
            epsilon.push_back(std::chrono::duration<double>(reported - start).count() - kDelaySeconds);
        }
    }
    {
        std::lock_guard lock(m);
        quit = true;
    }
    cv.notify_all();
    worker.join();
    reference = statsOf(epsilon);
    state.counters["median_ms"] = reference.median * 1e3;
    state.counters["p99_ms"] = reference.p99 * 1e3;
}

BENCHMARK(BM_ProtocolReceive_ToDelegate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference_MutexCondvar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProtocolReceive_ToFacadeDelegate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference_MutexCondvar_OneMoreHandOff)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nepsilon = bytes on the link to delegate on the main queue, minus 0.12 s (%d samples)\n", kSamples);
    std::printf("  ours       median %8.3f ms   p99 %8.3f ms\n", ours.median * 1e3, ours.p99 * 1e3);
    std::printf("  reference  median %8.3f ms   p99 %8.3f ms\n", reference.median * 1e3, reference.p99 * 1e3);
    if (reference.median > 0)
        std::printf("  ratio of medians %.2f  (ours / reference, lower is better)\n", ours.median / reference.median);
    std::printf("\nepsilon = bytes on the link to the facade's delegate (second main-queue hop), minus 0.12 s\n");
    std::printf("  ours       median %8.3f ms   p99 %8.3f ms\n", oursFacade.median * 1e3, oursFacade.p99 * 1e3);
    std::printf("  reference  median %8.3f ms   p99 %8.3f ms  (one more hand-off)\n", referenceFacade.median * 1e3,
                referenceFacade.p99 * 1e3);
    if (referenceFacade.median > 0)
        std::printf("  ratio of medians %.2f  (ours / reference, lower is better)\n",
                    oursFacade.median / referenceFacade.median);
    int rc = 0;
    if (oursFacade.min < 0) {
        std::printf("FAULT: a report reached the facade's delegate before its 0.12 s delay (%.3f ms)\n",
                    oursFacade.min * 1e3);
        rc = 1;
    }
    if (ours.min < 0) {
        std::printf("FAULT: a report reached the delegate before its 0.12 s delay (%.3f ms)\n", ours.min * 1e3);
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}
