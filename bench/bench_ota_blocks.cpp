// Times the firmware-block step of a reader update on the real scheduler: a
// 1 MB image in the TLV form (2,048 blocks of 512 bytes, each with its
// 8-byte MAC) sent by the update controller through the device facade and
// the protocol controller's update pass-through, each block as one 8300
// command written without response over the fake central, to a simulated
// reader that answers every command at once with 0301. Ours runs from the
// step's start to its completion. The reference is a bare client in this
// binary: its own central in the same fake radio, a second simulated reader
// with the same update side, and the very frames our stack wrote during one
// step, each written once the reader frames it follows have arrived (a
// channel ACK for every command block of ours, the reader's answer before
// our ACK of it). Prints the median of 3 runs of each and the ratio of the
// medians.
#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "FakeCentralBench.h"
#include "RatioReporter.h"
#include "Simulators/SimulatedUpdateReader.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using bench::Clock;
using namespace std::chrono_literals;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using simulators::SimulatedPayloadReader;
using simulators::SimulatedUpdateReader;

constexpr int kRuns = 3;
constexpr std::size_t kBlocks = 2048;
constexpr std::size_t kBlockSize = 512;
constexpr auto kStepTimeout = 120s;

double oursMedian = 0, referenceMedian = 0;

// The web service's image record of a TLV-form update: the image and a MAC
// for each block.
Dictionary imageRecord() {
    Bytes image(kBlocks * kBlockSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    Bytes macs(kBlocks * 8);
    for (std::size_t i = 0; i < macs.size(); ++i) macs[i] = static_cast<std::uint8_t>(i * 13);
    return Dictionary{{"WsData_EncFW", Value(platform::hexFromBytes(image))},
                      {"WsData_FWBlockMAC", Value(platform::hexFromBytes(macs))},
                      {"WsData_FWType", Value("4")}};
}

struct World {
    bench::ConnectedReader link;
    std::shared_ptr<SimulatedUpdateReader> updateReader = std::make_shared<SimulatedUpdateReader>();
    std::shared_ptr<trovix::ZAZezovaOTAController> controller;
    Dictionary image;
    std::atomic<bool> done{false};
    std::vector<platform::FakeBluetoothWrite> stepWrites;  // what our stack wrote in one step
    std::string error;
};

// Runs the firmware-block step once; its wall time to the step's
// completion, or < 0 when it did not end with the whole image taken.
double oneStep(World& w) {
    const std::size_t before = w.updateReader->imageBlocks().size();
    trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(true);
    w.controller->addOrUpdateCompleteActionData(
        trovix::ota::kKey_UserOtaOperationCode,
        Value(std::string(trovix::ota::kOtaOperation_UpdateFirmware_UserSelected)));
    w.controller->addOrUpdateCompleteActionData("kWsData_EncFwDict_CmdP1_FWorSetting", Value(w.image));
    w.done = false;
    Clock::time_point end;
    std::mutex endMutex;
    w.controller->setStepCompletedObserver([&](const std::string& action, const std::optional<std::string>&) {
        if (action != "kOtaAction_FirmwareCmd_SendEncFirmware") return;
        std::lock_guard lock(endMutex);
        end = Clock::now();
        w.done = true;
    });
    auto& mainQueue = platform::Scheduler::current()->mainQueue();
    const auto start = Clock::now();
    // The first block goes from here; every later one from the controller's
    // queue on the reader's answer to the one before.
    w.controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
    const bool finished = mainQueue.runUntil([&] { return w.done.load(); }, kStepTimeout);
    mainQueue.runFor(50ms);  // the last acknowledgement settles
    w.controller->setStepCompletedObserver(nullptr);
    w.controller->instantStopOtaAction();
    mainQueue.runFor(10ms);
    if (!finished || w.updateReader->imageBlocks().size() != before + kBlocks) return -1;
    std::lock_guard lock(endMutex);
    return std::chrono::duration<double>(end - start).count();
}

World& world() {
    static World w;
    static const bool ready = [] {
        // A reader that takes command blocks of 1 KB (DF3A): each image block
        // goes in one 8300 command block.
        w.link = bench::connectReaderThroughController("D30430353030DF3A020400");
        if (!w.link.error.empty()) {
            w.error = w.link.error;
            return false;
        }
        w.updateReader->attachTo(*w.link.reader);
        w.controller = trovix::ZAZezovaOTAController::sharedController();
        if (!w.controller->setZAZezovaController(trovix::ZAZezovaController::sharedController())) {
            w.error = "the update controller did not bind to the device facade";
            return false;
        }
        w.image = imageRecord();
        // One warm-up step, keeping the frames it wrote for the bare client.
        w.link.reader->device()->clearWrites();
        if (oneStep(w) < 0) {
            w.error = "the warm-up step did not send the whole image";
            return false;
        }
        w.stepWrites = w.link.reader->device()->writes();
        return true;
    }();
    (void)ready;
    return w;
}

void BM_OtaBlocks_StepToCompletion(benchmark::State& state) {
    World& w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int k = 0; k < kRuns; ++k) {
            const double t = oneStep(w);
            if (t < 0) {
                state.SkipWithError("a step did not send the whole image");
                return;
            }
            times.push_back(t);
        }
    }
    oursMedian = bench::medianOf(times);
    state.counters["median_ms"] = oursMedian * 1e3;
}

void BM_Reference_BareClient(benchmark::State& state) {
    World& w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    auto peer = SimulatedPayloadReader::make(w.link.environment, bench::instantReader());
    auto peerUpdate = std::make_shared<SimulatedUpdateReader>();
    peerUpdate->attachTo(*peer);
    const bench::BareLink link = bench::connectBareClient(*w.link.environment, *peer);
    if (!link.error.empty()) {
        state.SkipWithError(link.error.c_str());
        return;
    }
    const auto& client = link.client;
    const auto frames = bench::wholeFrames(w.stepWrites);
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int k = 0; k < kRuns; ++k) {
            const std::size_t before = peerUpdate->imageBlocks().size();
            std::size_t seen = 0;
            {
                std::lock_guard lock(client->m);
                seen = client->frames;
            }
            const auto start = Clock::now();
            // The reader frames a frame of ours follows: for each command
            // written before it (each 8300 goes in one block) the reader's
            // channel ACK and its 0301 answer, and the message each ACK of
            // ours (a frame without channel data) acknowledges.
            std::size_t due = seen;
            for (const auto& frame : frames) {
                const bool ack = frame.c11.channelData.empty();
                if (ack) ++due;
                {
                    std::unique_lock lock(client->m);
                    if (!client->cv.wait_for(lock, 5s, [&] { return client->frames >= due; })) {
                        state.SkipWithError("the reader stopped answering the bare client");
                        return;
                    }
                }
                for (const auto& write : frame.pieces) link.write(write);
                if (!ack) due += 2;
            }
            {
                std::unique_lock lock(client->m);
                if (!client->cv.wait_for(lock, 5s, [&] { return client->frames >= due; })) {
                    state.SkipWithError("the reader did not answer the bare client's last command");
                    return;
                }
            }
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            std::this_thread::sleep_for(50ms);
            if (peerUpdate->imageBlocks().size() != before + kBlocks) {
                state.SkipWithError("the second reader did not take the whole image");
                return;
            }
        }
    }
    referenceMedian = bench::medianOf(times);
    state.counters["median_ms"] = referenceMedian * 1e3;
    link.central->cancelPeripheralConnection(link.peripheral);
}

BENCHMARK(BM_OtaBlocks_StepToCompletion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference_BareClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n1 MB image, %zu blocks of %zu, step start to completion (median of %d, real scheduler)\n", kBlocks,
                kBlockSize, kRuns);
    std::printf("  ours       median %9.3f ms\n", oursMedian * 1e3);
    std::printf("  reference  median %9.3f ms  (bare client, same frames, each on the answer to the one before)\n", referenceMedian * 1e3);
    if (referenceMedian > 0 && oursMedian > 0)
        bench::printRow("reader update: image blocks", oursMedian / referenceMedian, "ours / reference",
                        bench::Goal::atMost(1.2));
    const World& w = world();
    std::printf("  frames replayed by the bare client: %zu (%zu writes)\n", bench::wholeFrames(w.stepWrites).size(),
                w.stepWrites.size());
    benchmark::Shutdown();
    return 0;
}
