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
#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Bluetooth/BluetoothCentralDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Bluetooth/BluetoothPeripheralDelegate.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Simulators/SimulatedReaderCodec.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"
#include "Trovix/Trovix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using platform::Bytes;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;
using simulators::SimulatedReaderCodec;

constexpr int kSales = 10;
constexpr auto kReportDelay = std::chrono::milliseconds(120);

double oursMedian = 0, referenceMedian = 0;

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

class ApprovingResponse : public trovix::TVXGatewayResponse {
public:
    bool isApproved() const override { return true; }
    std::string getEmvPayload() const override { return "8A023030"; }
};

// Answers every submission at once, on the main queue as a gateway does.
class InstantEndpoint : public trovix::TVXEndpoint {
public:
    void submitTransaction(std::shared_ptr<trovix::TVXTransaction>, trovix::TVXGatewayResultHandler handler) override {
        platform::Scheduler::current()->mainQueue().post(
            [handler] { handler(std::make_shared<ApprovingResponse>(), nullptr); });
    }
    std::optional<std::string> gatewayUrl() const override { return std::nullopt; }
    void setGatewayUrl(std::optional<std::string>) override {}
    bool supportsTransactionType(trovix::TVXTransactionType) const override { return true; }
};

struct World {
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<SimulatedPayloadReader> reader;
    std::vector<platform::FakeBluetoothWrite> saleWrites;  // what our stack wrote in one sale
    std::string error;
};

simulators::SimulatedReader::Options instantReader() {
    simulators::SimulatedReader::Options options;
    options.replyDelay = 0ms;
    return options;
}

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
        w.environment = platform::FakeBluetoothEnvironment::install();
        w.reader = SimulatedPayloadReader::make(w.environment, instantReader());
        w.reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
        simulators::SimulatedDeviceInformation::script(*w.reader,
                                                       simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
        trovix::Trovix::initializeWithTerminal(
            std::make_shared<trovix::TrovixTerminal>(std::make_shared<InstantEndpoint>()));
        auto readers = trovix::TVXCardReaderController::sharedController();
        readers->connectBluetoothReader(nullptr);
        auto& mainQueue = platform::Scheduler::current()->mainQueue();
        mainQueue.runUntil([&] { return readers->isReaderConnected(); }, 20s);
        mainQueue.runFor(1s);  // the start-up exchange ends
        if (!readers->isReaderConnected()) {
            w.error = "the simulated reader did not connect";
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

// The bare client: a central of its own, the reader's notifications counted
// as whole reader messages (its channel ACKs left out) under a mutex.
class BareClient : public platform::BluetoothCentralDelegate, public platform::BluetoothPeripheralDelegate {
public:
    std::mutex m;
    std::condition_variable cv;
    bool connected = false, discovered = false, notifying = false;
    std::vector<Clock::time_point> messages;  // arrival of each reader message
    std::shared_ptr<platform::BluetoothCharacteristic> writeCharacteristic, notifyCharacteristic;

    void centralManagerDidUpdateState(platform::BluetoothCentral&) override {}
    void centralManagerDidDiscoverPeripheral(platform::BluetoothCentral&, const std::shared_ptr<platform::BluetoothPeripheral>&,
                                             const platform::Dictionary&, int) override {}
    void centralManagerDidConnectPeripheral(platform::BluetoothCentral&,
                                            const std::shared_ptr<platform::BluetoothPeripheral>&) override {
        set(connected);
    }
    void centralManagerDidFailToConnectPeripheral(platform::BluetoothCentral&,
                                                  const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                  const std::optional<platform::BluetoothError>&) override {}
    void centralManagerDidDisconnectPeripheral(platform::BluetoothCentral&,
                                               const std::shared_ptr<platform::BluetoothPeripheral>&,
                                               const std::optional<platform::BluetoothError>&) override {}
    void peripheralDidDiscoverServices(const std::shared_ptr<platform::BluetoothPeripheral>& p,
                                       const std::optional<platform::BluetoothError>&) override {
        if (!p->services().empty()) p->discoverCharacteristics({}, p->services().front());
    }
    void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                        const std::shared_ptr<platform::BluetoothService>& s,
                                                        const std::optional<platform::BluetoothError>&) override {
        for (const auto& c : s->characteristics()) {
            if (c->UUID() == platform::BluetoothUUID("FFA2")) writeCharacteristic = c;
            if (c->UUID() == platform::BluetoothUUID("FFA1")) notifyCharacteristic = c;
        }
        set(discovered);
    }
    void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                   const std::shared_ptr<platform::BluetoothCharacteristic>& c,
                                                   const std::optional<platform::BluetoothError>&) override {
        const auto frame = SimulatedReaderCodec::parseC11(c->value());
        if (!frame || !readerInitiated(frame->channelData)) return;
        std::lock_guard lock(m);
        messages.push_back(Clock::now());
        cv.notify_all();
    }
    void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                  const std::shared_ptr<platform::BluetoothCharacteristic>&,
                                                  const std::optional<platform::BluetoothError>&) override {}
    void peripheralDidUpdateNotificationStateForCharacteristic(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                               const std::shared_ptr<platform::BluetoothCharacteristic>&,
                                                               const std::optional<platform::BluetoothError>&) override {
        set(notifying);
    }
    void peripheralDidUpdateRSSI(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                 const std::optional<platform::BluetoothError>&) override {}

    // A payload command ID ends in an odd digit when it answers the other
    // side's command ("0201" for "8200", "8241" for "0240").
    static bool answers(const Bytes& payload) {
        const std::string id = SimulatedReaderCodec::payloadCommandId(payload);
        return id.size() == 4 && (std::stoi(id.substr(3), nullptr, 16) & 1) != 0;
    }
    // A reader command or result, which the driver reports 0.12 s after it
    // decoded it (the reader's answers to our commands and its channel ACKs
    // are not reported).
    static bool readerInitiated(const Bytes& payload) {
        return SimulatedReaderCodec::payloadCommandId(payload).size() == 4 && !answers(payload);
    }
    bool waitFor(bool& flag) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 5s, [&] { return flag; });
    }

private:
    void set(bool& flag) {
        std::lock_guard lock(m);
        flag = true;
        cv.notify_all();
    }
};

void BM_Reference_BareClient(benchmark::State& state) {
    World& w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    auto peer = SimulatedPayloadReader::make(w.environment, instantReader());
    auto client = std::make_shared<BareClient>();
    auto central = w.environment->makeCentral(client, nullptr);
    auto found = central->retrievePeripheralsWithIdentifiers({peer->device()->identifier()});
    if (found.empty()) {
        state.SkipWithError("the second simulated reader was not found");
        return;
    }
    auto peripheral = found.front();
    peripheral->setDelegate(client);
    central->connectPeripheral(peripheral);
    if (!client->waitFor(client->connected)) {
        state.SkipWithError("the bare client did not connect");
        return;
    }
    peripheral->discoverServices({platform::BluetoothUUID("FFA0")});
    if (!client->waitFor(client->discovered) || !client->writeCharacteristic || !client->notifyCharacteristic) {
        state.SkipWithError("the bare client found no reader characteristics");
        return;
    }
    peripheral->setNotifyValue(true, client->notifyCharacteristic);
    client->waitFor(client->notifying);
    std::this_thread::sleep_for(200ms);  // whatever the reader says on connecting passes
    // Our writes as whole frames: the pieces up to a complete C11 frame.
    struct Frame {
        std::vector<platform::FakeBluetoothWrite> pieces;
        bool answer = false;
    };
    std::vector<Frame> frames;
    Bytes joined;
    for (const auto& write : w.saleWrites) {
        if (joined.empty()) frames.emplace_back();
        frames.back().pieces.push_back(write);
        joined.insert(joined.end(), write.data.begin(), write.data.end());
        if (auto c11 = SimulatedReaderCodec::parseC11(joined)) {
            frames.back().answer = BareClient::answers(c11->channelData);
            joined.clear();
        }
    }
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
                if (frame.answer) ++acks;
                std::unique_lock lock(client->m);
                if (!client->cv.wait_for(lock, 5s, [&] { return client->messages.size() >= acks; })) {
                    state.SkipWithError("the reader stopped answering the bare client");
                    return;
                }
                if (!frame.answer && !client->messages.empty()) {
                    const auto due = client->messages.back() + kReportDelay;
                    lock.unlock();
                    std::this_thread::sleep_until(due);
                } else {
                    lock.unlock();
                }
                for (const auto& write : frame.pieces)
                    peripheral->writeValue(write.data, client->writeCharacteristic, write.type);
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
    central->cancelPeripheralConnection(peripheral);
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
