// Times a check-card result (0102) carrying a DF41 track packet from the
// Bluetooth LE link to its callback record at the delegate, on the virtual
// scheduler: the simulated reader sends the message, the channel layer
// reassembles and checks it, the protocol controller parses its TLV data,
// decodes the track packet and reports it 0.12 s later (virtual time, so
// the delay costs no wall time). The reference calls the same TLV parse
// (CH3_TlvCodec) and track decode (CH3_TrackDataDecoder) directly. Prints
// the ratio (ours / reference, CPU time) at the end.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv4ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TrackDataDecoder.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainControllerDelegate.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPayloadReader.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using platform::Bytes;
using simulators::SimulatedPayloadCodec;

// tests/data/track_packets/track_packet_02.txt: format 0x02, project 13.
const std::string kTrackPacketHex = "0200D81054133344442403FFFF9876543210E000012024051714030201";
constexpr int kProjectCode = 13;

Bytes resultTlv() {
    Bytes data = SimulatedPayloadCodec::tlv("DF50", platform::bytesFromHex("02"));
    const Bytes track = SimulatedPayloadCodec::tlv("DF41", platform::bytesFromHex(kTrackPacketHex));
    data.insert(data.end(), track.begin(), track.end());
    return data;
}

// Counts the check-card results and keeps the last one's masked number.
class CountingDelegate : public trovix::EmvDevice3_MainControllerDelegate {
public:
    long long results = 0;
    std::string maskedPAN;
    void onEmvDeviceGenericCallback(const platform::Dictionary& record) override {
        if (record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName) != "PS_onReturnCheckCardResult:") return;
        ++results;
        maskedPAN = record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).valueOr({}).textOr("maskedPAN");
    }
};

// Sees the link come up while the channel alone connects it, so that no
// start-up exchange runs (the product is seeded instead).
class ConnectWatcher : public trovix::CH3_BTv4ScanAndConnectionDelegate {
public:
    int connected = 0;
    void onBTv4DeviceConnected() override { ++connected; }
};

struct Linked {
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<simulators::SimulatedPayloadReader> reader;
    std::shared_ptr<CountingDelegate> delegate;
    std::string error;
};

// The controller Idle over a connected link with the product known, made
// once for the process (the controllers are process-wide).
Linked& linked() {
    static Linked l = [] {
        Linked l;
        l.scheduler = platform::VirtualScheduler::install();
        l.environment = platform::FakeBluetoothEnvironment::install();
        auto channel = trovix::CH3_GenericChannelController::sharedController();
        trovix::CH3_BT4_GenericBTv4Controller::sharedInstance();
        l.scheduler->runUntilIdle();
        auto main = trovix::EmvDevice3_MainController::sharedController();
        l.delegate = std::make_shared<CountingDelegate>();
        main->setDelegate(l.delegate);
        l.scheduler->runUntilIdle();
        l.reader = simulators::SimulatedPayloadReader::make(l.environment);
        l.scheduler->runUntilIdle();
        auto watcher = std::make_shared<ConnectWatcher>();
        channel->setBTv4ScanAndConnectionDelegate(watcher);
        auto found = channel->retrievePeripheralsWithUUID(l.reader->device()->identifier());
        if (!found || found->empty()) {
            l.error = "the simulated reader was not found";
            return l;
        }
        channel->connectBTv4(platform::Value(found->front()), 10, 5);
        l.scheduler->runFor(std::chrono::seconds(1));
        channel->setBTv4ScanAndConnectionDelegate(main);
        if (watcher->connected == 0) {
            l.error = "the link did not come up";
            return l;
        }
        trovix::EmvDevice3_CommModeController::sharedController().setCommMode("bench", 3);
        main->updateControllerState("bench", trovix::EmvDevice3_MainController::kState_Idle);
        trovix::EmvDevice3_CmdTempData::sharedInstance().setCurrDeviceInfoDictionaryWithKey(
            "kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "0500ABCD");
        l.scheduler->runUntilIdle();
        return l;
    }();
    return l;
}

void BM_CardResult_LinkToDelegate(benchmark::State& state) {
    Linked& l = linked();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    auto& scheduler = l.scheduler;
    auto& reader = l.reader;
    auto& delegate = l.delegate;
    const Bytes data = resultTlv();
    for (auto _ : state) {
        const long long before = delegate->results;
        reader->sendMessage("0102", 0x00, data);
        if (!scheduler->runUntil([&] { return delegate->results > before; }, std::chrono::seconds(2))) {
            state.SkipWithError("no check-card result reached the delegate");
            break;
        }
        scheduler->runFor(std::chrono::milliseconds(50));  // the acknowledgement and timers settle
    }
    if (delegate->maskedPAN != "541333XXXXXX4444") state.SkipWithError("the card data was not decoded");
}

void BM_CardResult_Reference(benchmark::State& state) {
    const Bytes data = resultTlv();
    for (auto _ : state) {
        const platform::Dictionary tags = trovix::CH3_TlvCodec::convertTlvDataToDict(data);
        const Bytes packet = platform::bytesFromHex(tags.textOr("DF41"));
        auto card = trovix::CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, kProjectCode);
        benchmark::DoNotOptimize(card);
    }
}

BENCHMARK(BM_CardResult_LinkToDelegate);
BENCHMARK(BM_CardResult_Reference);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("check-card result, link to delegate", "BM_CardResult_LinkToDelegate",
                        "BM_CardResult_Reference");
    benchmark::Shutdown();
    return 0;
}
