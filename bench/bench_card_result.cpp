// Times a check-card result (0102) carrying a DF41 track packet from the
// Bluetooth LE link to its callback record at the delegate, on the virtual
// scheduler: the simulated reader sends the message, the channel layer
// reassembles and checks it, the protocol controller parses its TLV data,
// decodes the track packet and reports it 0.12 s later (virtual time, so
// the delay costs no wall time). The reference is a bare client of a second
// simulated reader in the same fake radio, which gets the very same frames
// over the same link: it joins the notified pieces into the C11 frame,
// checks the frame's CRC-8 and length, acknowledges it as our channel layer
// does, checks the payload command's ID, status, length and CRC-8, parses
// its TLV data (CH3_TlvCodec), decodes the track packet
// (CH3_TrackDataDecoder) and hands the callback record to a callback 0.12 s
// later on the same virtual scheduler. A third row keeps the bare TLV parse
// and track decode alone. Prints the ratios (ours / reference, CPU time) at
// the end.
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
#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Bluetooth/BluetoothCentralDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Bluetooth/BluetoothPeripheralDelegate.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPayloadReader.h"

#include "bench/RatioReporter.h"
#include "bench/ReferenceCrc8.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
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

// The TLV parse and track decode alone, without the link.
void BM_CardResult_TlvAndTrackOnly(benchmark::State& state) {
    const Bytes data = resultTlv();
    for (auto _ : state) {
        const platform::Dictionary tags = trovix::CH3_TlvCodec::convertTlvDataToDict(data);
        const Bytes packet = platform::bytesFromHex(tags.textOr("DF41"));
        auto card = trovix::CH3_TrackDataDecoder::decodeTrackDataPacketFormat(packet, kProjectCode);
        benchmark::DoNotOptimize(card);
    }
}

// The bare link-to-callback path: a central of its own on the virtual
// scheduler, the same channel and payload checks as the driver's, the same
// acknowledgement, TLV parse, track decode and 0.12 s report.
class BareLinkClient : public platform::BluetoothCentralDelegate, public platform::BluetoothPeripheralDelegate {
public:
    std::shared_ptr<platform::Scheduler> scheduler;
    std::function<void(const platform::Dictionary&)> callback;
    std::shared_ptr<platform::BluetoothPeripheral> peripheral;
    std::shared_ptr<platform::BluetoothCharacteristic> writeCharacteristic, notifyCharacteristic;
    bool connected = false, discovered = false;

    void centralManagerDidUpdateState(platform::BluetoothCentral&) override {}
    void centralManagerDidDiscoverPeripheral(platform::BluetoothCentral&, const std::shared_ptr<platform::BluetoothPeripheral>&,
                                             const platform::Dictionary&, int) override {}
    void centralManagerDidConnectPeripheral(platform::BluetoothCentral&,
                                            const std::shared_ptr<platform::BluetoothPeripheral>&) override {
        connected = true;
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
        discovered = true;
    }
    void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                   const std::shared_ptr<platform::BluetoothCharacteristic>& c,
                                                   const std::optional<platform::BluetoothError>&) override {
        const Bytes& piece = c->value();
        pending_.insert(pending_.end(), piece.begin(), piece.end());
        // C11: status, block, length (2 bytes), channel data, CRC-8.
        if (pending_.size() < 5) return;
        const std::size_t length = std::size_t{pending_[2]} << 8 | pending_[3];
        if (pending_.size() < length + 5) return;
        Bytes frame;
        frame.swap(pending_);
        if (bench::referenceCrc8(frame.data(), length + 4) != frame[length + 4] || length == 0) return;
        // The channel acknowledgement our channel layer writes back.
        Bytes ack{0x00, 0x00, 0x00, 0x00};
        ack.push_back(bench::referenceCrc8(ack.data(), ack.size()));
        peripheral->writeValue(ack, writeCharacteristic, platform::BluetoothWriteType::WithoutResponse);
        // Payload command: ID (2 bytes), status, length (2 bytes), TLV data, CRC-8.
        const std::uint8_t* payload = frame.data() + 4;
        if (length < 6 || bench::referenceCrc8(payload, length - 1) != payload[length - 1]) return;
        const std::size_t dataLength = std::size_t{payload[3]} << 8 | payload[4];
        if (dataLength + 6 != length || (payload[2] & 0x0F) != 0) return;
        if (payload[0] != 0x01 || payload[1] != 0x02) return;
        const platform::Dictionary tags =
            trovix::CH3_TlvCodec::convertTlvDataToDict(Bytes(payload + 5, payload + 5 + dataLength));
        auto card = trovix::CH3_TrackDataDecoder::decodeTrackDataPacketFormat(
            platform::bytesFromHex(tags.textOr("DF41")), kProjectCode);
        if (!card) return;
        platform::Dictionary record{{trovix::kEmvDevice3_Wrapper_CallbackName, "PS_onReturnCheckCardResult:"},
                                    {trovix::kEmvDevice3_Wrapper_DictData, std::move(*card)}};
        scheduler->mainQueue().postAfter(std::chrono::milliseconds(120),
                                         [this, record = std::move(record)] { callback(record); });
    }
    void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                  const std::shared_ptr<platform::BluetoothCharacteristic>&,
                                                  const std::optional<platform::BluetoothError>&) override {}
    void peripheralDidUpdateNotificationStateForCharacteristic(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                               const std::shared_ptr<platform::BluetoothCharacteristic>&,
                                                               const std::optional<platform::BluetoothError>&) override {}
    void peripheralDidUpdateRSSI(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                 const std::optional<platform::BluetoothError>&) override {}

private:
    Bytes pending_;
};

void BM_CardResult_BareLinkToCallback(benchmark::State& state) {
    Linked& l = linked();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    auto& scheduler = l.scheduler;
    auto peer = simulators::SimulatedPayloadReader::make(l.environment);
    auto client = std::make_shared<BareLinkClient>();
    client->scheduler = scheduler;
    long long results = 0;
    std::string maskedPAN;
    client->callback = [&](const platform::Dictionary& record) {
        ++results;
        maskedPAN = record.dictionary(trovix::kEmvDevice3_Wrapper_DictData).valueOr({}).textOr("maskedPAN");
    };
    auto central = l.environment->makeCentral(client, nullptr);
    scheduler->runUntilIdle();
    auto found = central->retrievePeripheralsWithIdentifiers({peer->device()->identifier()});
    if (found.empty()) {
        state.SkipWithError("the second simulated reader was not found");
        return;
    }
    client->peripheral = found.front();
    client->peripheral->setDelegate(client);
    central->connectPeripheral(client->peripheral);
    scheduler->runUntil([&] { return client->connected; }, std::chrono::seconds(2));
    client->peripheral->discoverServices({platform::BluetoothUUID("FFA0")});
    scheduler->runUntil([&] { return client->discovered; }, std::chrono::seconds(2));
    if (!client->writeCharacteristic || !client->notifyCharacteristic) {
        state.SkipWithError("the bare client found no reader characteristics");
        return;
    }
    client->peripheral->setNotifyValue(true, client->notifyCharacteristic);
    scheduler->runFor(std::chrono::seconds(1));  // whatever the reader says on connecting passes
    const Bytes data = resultTlv();
    for (auto _ : state) {
        const long long before = results;
        peer->sendMessage("0102", 0x00, data);
        if (!scheduler->runUntil([&] { return results > before; }, std::chrono::seconds(2))) {
            state.SkipWithError("no check-card result reached the bare callback");
            break;
        }
        scheduler->runFor(std::chrono::milliseconds(50));  // as ours: the acknowledgement and timers settle
    }
    if (maskedPAN != "541333XXXXXX4444") state.SkipWithError("the bare client did not decode the card data");
    central->cancelPeripheralConnection(client->peripheral);
    scheduler->runUntilIdle();
}

BENCHMARK(BM_CardResult_LinkToDelegate);
BENCHMARK(BM_CardResult_BareLinkToCallback);
BENCHMARK(BM_CardResult_TlvAndTrackOnly);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("check-card result, link to delegate vs bare link", "BM_CardResult_LinkToDelegate",
                        "BM_CardResult_BareLinkToCallback", 3);
    reporter.printRatio("check-card result vs bare TLV + track decode", "BM_CardResult_LinkToDelegate",
                        "BM_CardResult_TlvAndTrackOnly");
    benchmark::Shutdown();
    return 0;
}
