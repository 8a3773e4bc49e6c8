#pragma once

// The set-up the reader benchmarks share on the fake radio: the simulated
// reader connected through the card-reader controller (and so through the
// device facade and the protocol controller), and the bare client that the
// benchmarks time our stack against: a central of its own talking to a
// second simulated reader, replaying the frames our stack wrote.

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
#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Trovix.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A reader that answers at once.
inline simulators::SimulatedReader::Options instantReader() {
    simulators::SimulatedReader::Options options;
    options.replyDelay = std::chrono::milliseconds(0);
    return options;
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

// The fake radio with one simulated reader (a ZRC20) connected through the
// card-reader controller, its start-up exchange over; `error` says what
// failed. `initAnswerHex` is the TLV data of the reader's Init answer.
struct ConnectedReader {
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<simulators::SimulatedPayloadReader> reader;
    std::string error;
};

inline ConnectedReader connectReaderThroughController(const std::string& initAnswerHex = "D30430353030") {
    using namespace std::chrono_literals;
    ConnectedReader c;
    c.environment = platform::FakeBluetoothEnvironment::install();
    c.reader = simulators::SimulatedPayloadReader::make(c.environment, instantReader());
    c.reader->onPayload("50").answer("5001", 0x00, platform::bytesFromHex(initAnswerHex));
    simulators::SimulatedDeviceInformation::script(*c.reader,
                                                   simulators::SimulatedDeviceInformation::tagsForModel("ZRC20"));
    trovix::Trovix::initializeWithTerminal(
        std::make_shared<trovix::TrovixTerminal>(std::make_shared<InstantEndpoint>()));
    auto readers = trovix::TVXCardReaderController::sharedController();
    readers->connectBluetoothReader(nullptr);
    auto& mainQueue = platform::Scheduler::current()->mainQueue();
    mainQueue.runUntil([&] { return readers->isReaderConnected(); }, 20s);
    mainQueue.runFor(1s);  // the start-up exchange ends
    if (!readers->isReaderConnected()) c.error = "the simulated reader did not connect";
    return c;
}

// The bare client: a central of its own; every reader frame it is notified
// of is counted, and the arrival of each reader command or result (an
// unanswered payload command, not an answer of the reader's or a channel
// ACK) is kept, all under a mutex.
class BareClient : public platform::BluetoothCentralDelegate, public platform::BluetoothPeripheralDelegate {
public:
    using SimulatedReaderCodec = simulators::SimulatedReaderCodec;
    std::mutex m;
    std::condition_variable cv;
    bool connected = false, discovered = false, notifying = false;
    std::size_t frames = 0;                   // reader frames of every kind
    std::vector<Clock::time_point> messages;  // arrival of each reader command or result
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
        if (!frame) return;
        std::lock_guard lock(m);
        ++frames;
        if (readerInitiated(frame->channelData)) messages.push_back(Clock::now());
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
    static bool answers(const platform::Bytes& payload) {
        const std::string id = SimulatedReaderCodec::payloadCommandId(payload);
        return id.size() == 4 && (std::stoi(id.substr(3), nullptr, 16) & 1) != 0;
    }
    static bool readerInitiated(const platform::Bytes& payload) {
        return SimulatedReaderCodec::payloadCommandId(payload).size() == 4 && !answers(payload);
    }
    bool waitFor(bool& flag) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return flag; });
    }

private:
    void set(bool& flag) {
        std::lock_guard lock(m);
        flag = true;
        cv.notify_all();
    }
};

// The bare client connected to `peer` with notifications on; `error` says
// what failed.
struct BareLink {
    std::shared_ptr<BareClient> client = std::make_shared<BareClient>();
    std::shared_ptr<platform::BluetoothCentral> central;
    std::shared_ptr<platform::BluetoothPeripheral> peripheral;
    std::string error;

    void write(const platform::FakeBluetoothWrite& piece) const {
        peripheral->writeValue(piece.data, client->writeCharacteristic, piece.type);
    }
};

inline BareLink connectBareClient(platform::FakeBluetoothEnvironment& environment,
                                  simulators::SimulatedPayloadReader& peer) {
    BareLink link;
    link.central = environment.makeCentral(link.client, nullptr);
    auto found = link.central->retrievePeripheralsWithIdentifiers({peer.device()->identifier()});
    if (found.empty()) {
        link.error = "the second simulated reader was not found";
        return link;
    }
    link.peripheral = found.front();
    link.peripheral->setDelegate(link.client);
    link.central->connectPeripheral(link.peripheral);
    if (!link.client->waitFor(link.client->connected)) {
        link.error = "the bare client did not connect";
        return link;
    }
    link.peripheral->discoverServices({platform::BluetoothUUID("FFA0")});
    if (!link.client->waitFor(link.client->discovered) || !link.client->writeCharacteristic ||
        !link.client->notifyCharacteristic) {
        link.error = "the bare client found no reader characteristics";
        return link;
    }
    link.peripheral->setNotifyValue(true, link.client->notifyCharacteristic);
    link.client->waitFor(link.client->notifying);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // whatever the reader says on connecting passes
    return link;
}

// Our writes as whole C11 frames: the pieces up to a complete frame, and
// the frame they make.
struct WrittenFrame {
    std::vector<platform::FakeBluetoothWrite> pieces;
    simulators::SimulatedReaderCodec::C11 c11;
};

inline std::vector<WrittenFrame> wholeFrames(const std::vector<platform::FakeBluetoothWrite>& writes) {
    std::vector<WrittenFrame> frames;
    platform::Bytes joined;
    for (const auto& write : writes) {
        if (joined.empty()) frames.emplace_back();
        frames.back().pieces.push_back(write);
        joined.insert(joined.end(), write.data.begin(), write.data.end());
        if (auto c11 = simulators::SimulatedReaderCodec::parseC11(joined)) {
            frames.back().c11 = std::move(*c11);
            joined.clear();
        }
    }
    return frames;
}

}  // namespace bench
