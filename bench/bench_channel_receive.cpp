// Times the channel controller's Bluetooth LE receive path, from the bytes
// the link hands it to the delegate call that gets the checked frame
// (reassembly on the send-and-decode thread and C11 validation, in virtual
// time), for a 2 KB answer fed in 18-byte and in 100-byte pieces against the
// same bytes fed whole. Prints each ratio (pieces / whole, CPU time per
// answer) at the end: per-piece costs make it somewhat above 1; far above 1
// would mean the buffer is rescanned for every piece.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Simulators/SimulatedReaderCodec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Bytes;
using simulators::SimulatedReaderCodec;

class CountingDelegate : public trovix::CH3_GenericChannelControllerDelegate {
public:
    long long frames = 0;
    std::size_t lastLength = 0;
    void onEvent(int) override {}
    void onAudioStateChange(int) override {}
    void onDataReceived(const platform::Dictionary& dict) override {
        ++frames;
        lastLength = static_cast<std::size_t>(dict.signedInteger("channelDataLength").valueOr(0));
    }
};

struct World {
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    std::shared_ptr<trovix::CH3_GenericChannelController> controller;
    Bytes frame;

    World() {
        controller = trovix::CH3_GenericChannelController::sharedController();
        controller->setDelegate(delegate);
        controller->setDRProjectCode(13);
        Bytes tlv(2048 - 6);
        for (std::size_t i = 0; i < tlv.size(); ++i) tlv[i] = static_cast<std::uint8_t>(i * 37 + 11);
        frame = SimulatedReaderCodec::c11Frame(SimulatedReaderCodec::payloadCommand("8000", tlv));
        scheduler->runUntilIdle();
    }
};

World& world() {
    static World w;
    return w;
}

std::vector<Bytes> cut(const Bytes& frame, std::size_t size) {
    std::vector<Bytes> pieces;
    for (std::size_t at = 0; at < frame.size(); at += size)
        pieces.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(at),
                            frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), at + size)));
    return pieces;
}

void feed(benchmark::State& state, std::size_t pieceSize) {
    World& w = world();
    const auto pieces = cut(w.frame, pieceSize == 0 ? w.frame.size() : pieceSize);
    const long long before = w.delegate->frames;
    for (auto _ : state) {
        for (const auto& piece : pieces) w.controller->onBTv4DataReceived(piece);
        w.scheduler->runUntilIdle();
    }
    if (w.delegate->frames - before != static_cast<long long>(state.iterations()) ||
        w.delegate->lastLength != w.frame.size() - 5)
        state.SkipWithError("an answer was not delivered whole");
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * w.frame.size()));
}

void BM_Receive2K_Whole(benchmark::State& state) { feed(state, 0); }
void BM_Receive2K_Pieces100(benchmark::State& state) { feed(state, 100); }
void BM_Receive2K_Pieces18(benchmark::State& state) { feed(state, 18); }
BENCHMARK(BM_Receive2K_Whole);
BENCHMARK(BM_Receive2K_Pieces100);
BENCHMARK(BM_Receive2K_Pieces18);

// Keeps the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio(const char* what, const char* pieces, const char* whole) const {
        const auto a = times_.find(pieces), b = times_.find(whole);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        std::printf("%-46s %6.2f  (pieces / whole, lower is better)\n", what, a->second / b->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("2 KB answer in 100-byte pieces vs whole", "BM_Receive2K_Pieces100", "BM_Receive2K_Whole");
    reporter.printRatio("2 KB answer in 18-byte pieces vs whole", "BM_Receive2K_Pieces18", "BM_Receive2K_Whole");
    benchmark::Shutdown();
    return 0;
}
