// Times one scripted chip sale (12.50 EUR) on the real scheduler, from the
// reader workflow's execute to its result handler: the card-reader
// controller has connected a simulated reader behind the fake central (no
// reply delays), the endpoint approves at once on the main queue. The
// reference is a bare client in this binary: its own central in the same
// fake radio, a second simulated reader with the same script, and the very
// frames our stack wrote during a sale (commands and channel ACKs), each
// written once the reader messages it follows have arrived. The driver
// reports every reader message 0.12 s after it decoded it; the bare client
// gives each message the same 0.12 s before it writes the next command and
// before it calls the sale done. Prints the median of 10 sales of each, the
// ratio of the medians and our overhead in ms.
#include "FakeCentralBench.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using bench::BareClient;
using bench::Clock;
using bench::medianOf;
using namespace std::chrono_literals;
using platform::Bytes;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;

constexpr int kSales = 10;
constexpr auto kReportDelay = std::chrono::milliseconds(120);

double oursMedian = 0, referenceMedian = 0;

Bytes tlv(const std::string& tag, const std::string& valueHex) {
    return SimulatedPayloadCodec::tlv(tag, platform::bytesFromHex(valueHex));
}

// The reader's side of the sale: amount request, card request, online
// request after the final confirmation, then the approved result.
void scriptChipSale(SimulatedPayloadReader& reader) {
    reader.onPayload("8200").answer("0201", 0x00, tlv("DE", "00")).answer("0240", 0x00, {});
    reader.onPayload("8206")
        .answer("0207", 0x00, tlv("DE", "00"))
        .answer("023E", 0x00, tlv("DF0E", "07"))
        .answer("0228", 0x00, {});
    reader.onPayload("822A")
        .answer("022B", 0x00, tlv("DE", "00"))
        .answer("0248", 0x00, tlv("DF3B", "9F02060000000012505F2A020978"));
    reader.onPayload("8218").answer("0219", 0x00, tlv("DE", "00")).answer("0226", 0x00, tlv("DF2A", "00"));
}

struct World {
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<SimulatedPayloadReader> reader;
    std::vector<platform::FakeBluetoothWrite> saleWrites;  // what our stack wrote in one sale
    std::string error;
};

// Runs one sale through the workflow; its wall time to the result handler, or < 0.
double oneSale(World& w) {
    auto reader = trovix::TVXCardReaderController::sharedController()->connectedReader();
    if (!reader) return -1;
    scriptChipSale(*w.reader);
    auto sale = std::make_shared<trovix::TVXEmvTransaction>(trovix::TVXTransactionType::SALE);
    sale->setCurrency("EUR");
    sale->setTotalAmount(trovix::TVXAmount::amountWithString("12.50"));
    auto workflow = std::dynamic_pointer_cast<trovix::TVXDEROVTransactionWorkflow>(reader->transactionWorkflow(sale));
    if (!workflow) return -1;
    sale->setTransactionWorkflow(workflow);
    bool done = false, approved = false;
    auto& mainQueue = platform::Scheduler::current()->mainQueue();
    const auto start = Clock::now();
    Clock::time_point end;
    workflow->execute(
        [&](bool success, std::shared_ptr<trovix::TVXMeaningfulMessage>) {
            end = Clock::now();
            const auto response = sale->terminalResponse();
            approved = success && response && response->approved();
            done = true;
        },
        nullptr);
    const bool finished = mainQueue.runUntil([&] { return done; }, 10s);
    mainQueue.runFor(50ms);  // the last acknowledgements settle
    sale->setTransactionWorkflow(nullptr);
    if (!finished || !approved) return -1;
    return std::chrono::duration<double>(end - start).count();
}

World& world() {
    static World w = [] {
        World w;
        auto connected = bench::connectReaderThroughController();
        w.environment = connected.environment;
        w.reader = connected.reader;
        if (!connected.error.empty()) {
            w.error = connected.error;
            return w;
        }
        // One warm-up sale, keeping the frames it wrote for the bare client.
        w.reader->device()->clearWrites();
        if (oneSale(w) < 0) {
            w.error = "the warm-up sale did not end approved";
            return w;
        }
        w.saleWrites = w.reader->device()->writes();
        return w;
    }();
    return w;
}

void BM_ReaderSale_ExecuteToResult(benchmark::State& state) {
    World& w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int k = 0; k < kSales; ++k) {
            const double t = oneSale(w);
            if (t < 0) {
                state.SkipWithError("a sale did not end approved");
                return;
            }
            times.push_back(t);
        }
    }
    oursMedian = medianOf(times);
    state.counters["median_ms"] = oursMedian * 1e3;
}

void BM_Reference_BareClient(benchmark::State& state) {
    World& w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    auto peer = SimulatedPayloadReader::make(w.environment, bench::instantReader());
    const bench::BareLink link = bench::connectBareClient(*w.environment, *peer);
    if (!link.error.empty()) {
        state.SkipWithError(link.error.c_str());
        return;
    }
    const auto& client = link.client;
    const auto frames = bench::wholeFrames(w.saleWrites);
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int k = 0; k < kSales; ++k) {
            scriptChipSale(*peer);
            {
                std::lock_guard lock(client->m);
                client->messages.clear();
            }
            const auto start = Clock::now();
            std::size_t acks = 0;
            for (const auto& frame : frames) {
                // A frame follows as many reader messages as our answers to
                // them written up to it; a command of ours also waits for
                // their 0.12 s reports.
                const bool answer = BareClient::answers(frame.c11.channelData);
                if (answer) ++acks;
                std::unique_lock lock(client->m);
                if (!client->cv.wait_for(lock, 5s, [&] { return client->messages.size() >= acks; })) {
                    state.SkipWithError("the reader stopped answering the bare client");
                    return;
                }
                if (!answer && !client->messages.empty()) {
                    const auto due = client->messages.back() + kReportDelay;
                    lock.unlock();
                    std::this_thread::sleep_until(due);
                } else {
                    lock.unlock();
                }
                for (const auto& write : frame.pieces) link.write(write);
            }
            Clock::time_point last;
            {
                std::unique_lock lock(client->m);
                client->cv.wait_for(lock, 5s, [&] { return client->messages.size() >= acks; });
                last = client->messages.empty() ? Clock::now() : client->messages.back();
            }
            std::this_thread::sleep_until(last + kReportDelay);  // the result's report
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            std::this_thread::sleep_for(50ms);
        }
    }
    referenceMedian = medianOf(times);
    state.counters["median_ms"] = referenceMedian * 1e3;
    link.central->cancelPeripheralConnection(link.peripheral);
}

BENCHMARK(BM_ReaderSale_ExecuteToResult)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference_BareClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nscripted chip sale, execute to result handler (median of %d, real scheduler)\n", kSales);
    std::printf("  ours       median %8.3f ms\n", oursMedian * 1e3);
    std::printf("  reference  median %8.3f ms  (bare client, same frames, 0.12 s per report)\n", referenceMedian * 1e3);
    if (referenceMedian > 0 && oursMedian > 0) {
        std::printf("  overhead   %8.3f ms\n", (oursMedian - referenceMedian) * 1e3);
        std::printf("%-46s %6.2f  (ours / reference, lower is better)\n", "reader sale: execute to result",
                    oursMedian / referenceMedian);
    }
    const World& w = world();
    std::printf("  writes replayed by the bare client: %zu\n", w.saleWrites.size());
    benchmark::Shutdown();
    return 0;
}
