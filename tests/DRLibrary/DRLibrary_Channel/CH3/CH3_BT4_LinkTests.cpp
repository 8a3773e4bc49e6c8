#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4ControllerDelegate.h"
#include "Platform/App/Application.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

using namespace channeltest;
using simulators::SimulatedReader;
using trovix::CH3_BT4_Discovery;
using trovix::CH3_BT4_GenericBTv4Controller;

namespace {

using BluetoothLinkTest = ChannelFixture;

std::vector<std::string> names(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p->name().value_or("<none>"));
    return out;
}

SimulatedReader::Options named(std::string name) {
    SimulatedReader::Options o;
    o.name = std::move(name);
    return o;
}

}  // namespace

// The name filter: an empty entry lists every "FFA0" reader; names match ignoring case, anywhere;
// a reader offering only "FFE0" is never listed, one with "FFA0" after another service is.
TEST_F(BluetoothLinkTest, Scan_NameAndServiceFilter_ListsMatchingReaders) {
    addReader(named("DEROV-1234"));
    addReader(named("Counter reader"));
    auto other = named("FFE0 thing");
    other.advertisedServices = {"FFE0"};
    addReader(other);
    auto mixed = named("Mixed");
    mixed.advertisedServices = {"180A", "FFA0"};
    addReader(mixed);
    auto nameless = addReader(named(""));
    nameless->device()->setName(std::nullopt);

    controller->setDRProjectCode(13);
    struct Case {
        std::vector<std::string> filter;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{""}, {"DEROV-1234", "Counter reader", "Mixed", "<none>"}},
        {{}, {"DEROV-1234", "Counter reader", "Mixed", "<none>"}},
        {{"derov"}, {"DEROV-1234"}},
        {{"READER", "mix"}, {"Counter reader", "Mixed"}},
    };
    for (const auto& c : cases) {
        controller->scanBTv4Devices(c.filter, 60, 0, 1.0f);
        scheduler->runFor(500ms);
        auto found = names(CH3_BT4_Discovery::sharedInstance()->foundPeripherals());
        std::sort(found.begin(), found.end());
        auto want = c.listed;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want);
        controller->stopScanBTv4();
    }
}

// Signal-strength floor: the reader family lists a -120 dBm reader under a -100 floor and a 127 one;
// other project codes drop both.
TEST_F(BluetoothLinkTest, Scan_RssiFloorByProjectCode_AsRuled) {
    auto weak = named("weak");
    weak.rssi = -120;
    addReader(weak);
    auto unknown = named("unknown");
    unknown.rssi = 127;
    addReader(unknown);
    auto link = CH3_BT4_GenericBTv4Controller::sharedInstance();
    for (int code : {13, 4}) {
        SCOPED_TRACE(code);
        link->setBTv4ObjDRProjectCode(code);
        link->scanBTv4({}, 0, -100, 1.0f);
        scheduler->runFor(500ms);
        EXPECT_EQ(CH3_BT4_Discovery::sharedInstance()->foundPeripherals().size(), code == 13 ? 2u : 0u);
        link->stopScanBTv4();
    }
}

// A scan timeout of 0 scans without end; a timeout of 3 s ends the scan on the main queue with the list.
TEST_F(BluetoothLinkTest, Scan_Timeout_EndsOnlyWhenSet) {
    addReader();
    controller->setDRProjectCode(13);
    controller->scanBTv4Devices({}, 0, 0, 1.0f);
    scheduler->runFor(120s);
    EXPECT_EQ(protocol->count("scanTimeout main"), 0);
    controller->scanBTv4Devices({}, 3, 0, 1.0f);
    scheduler->runFor(2900ms);
    EXPECT_EQ(protocol->count("scanTimeout main"), 0);
    scheduler->runFor(200ms);
    EXPECT_EQ(protocol->count("scanTimeout main"), 1);
    EXPECT_EQ(protocol->foundLists.back().size(), 1u);
}

// A reader listed and then silent shows RSSI 126 after 1.6 s and leaves the list after 15 s, in the foreground;
// in the background neither happens.
TEST_F(BluetoothLinkTest, StaleReader_ForegroundOnly_MarkedThenRemoved) {
    for (bool foreground : {true, false}) {
        SCOPED_TRACE(foreground);
        auto& app = platform::Application::sharedApplication();
        if (!foreground) {
            app.applicationWillResignActive();
            app.applicationDidEnterBackground();
        }
        auto reader = addReader();
        controller->setDRProjectCode(13);
        controller->scanBTv4Devices({}, 0, 0, 1.0f);
        scheduler->runFor(2950ms);
        reader->device()->setAdvertising(false);  // last heard at 2.9 s
        auto discovery = CH3_BT4_Discovery::sharedInstance();
        ASSERT_EQ(discovery->foundRSSIs().size(), 1u);
        EXPECT_EQ(discovery->foundRSSIs()[0], -55);
        scheduler->runFor(1650ms);  // 4.6 s: heard 1.7 s ago, no pass since
        EXPECT_EQ(discovery->foundRSSIs()[0], -55);
        scheduler->runFor(500ms);  // the pass at 5 s
        EXPECT_EQ(discovery->foundRSSIs()[0], foreground ? 126 : -55);
        const int refreshes = protocol->count("listDict 0");
        scheduler->runFor(12800ms);  // 17.9 s
        EXPECT_EQ(discovery->foundPeripherals().size(), 1u);
        scheduler->runFor(200ms);  // the pass at 18 s: heard 15.1 s ago
        EXPECT_EQ(discovery->foundPeripherals().size(), foreground ? 0u : 1u);
        EXPECT_EQ(protocol->count("listDict 0") - refreshes, foreground ? 1 : 0);
        controller->stopScanBTv4();
        environment->removeDevice(reader->device());
    }
}

// Link up through either send characteristic with "FFA1"; without "FFA1" error 6 after the
// characteristic timeout, and the connection stays.
TEST_F(BluetoothLinkTest, Connect_CharacteristicSets_UpOrError6) {
    controller->setDRProjectCode(13);
    auto ffa1ffa3 = SimulatedReader::Options{};
    ffa1ffa3.characteristics = {"FFA3", "FFA1"};
    auto withoutResponse = addReader(ffa1ffa3);
    EXPECT_TRUE(connect(withoutResponse));
    EXPECT_EQ(protocol->connectedQueue, "main");
    controller->disconnectBT4_CH();
    scheduler->runFor(1s);

    auto ffa2ffa3 = SimulatedReader::Options{};
    ffa2ffa3.characteristics = {"FFA2", "FFA3"};
    auto noReceive = addReader(ffa2ffa3);
    EXPECT_FALSE(connect(noReceive));
    scheduler->runFor(3900ms);
    EXPECT_TRUE(protocol->errors.empty());
    scheduler->runFor(200ms);
    ASSERT_EQ(protocol->errors.size(), 1u);
    EXPECT_EQ(protocol->errors[0], (std::pair<int, std::string>{6, "main"}));
    EXPECT_TRUE(noReceive->isConnected());
    EXPECT_FALSE(controller->isConnectedBTv4Device());
}

// A second connect while a reader is up, or to the reader being connected, gives error 4; a text gives 5.
TEST_F(BluetoothLinkTest, Connect_Refused_Errors4And5) {
    auto first = connectedReader(13);
    auto second = addReader(named("Second"));
    auto peripheral = controller->retrievePeripheralsWithUUID(second->device()->identifier())->front();
    controller->connectBTv4(Value(peripheral), 10, 5);
    controller->connectBTv4(Value("not a peripheral"), 10, 5);
    scheduler->runFor(1s);
    EXPECT_EQ(protocol->log.back(), "error 5");
    ASSERT_EQ(protocol->errors.size(), 2u);
    EXPECT_EQ(protocol->errors[0].first, 4);
    EXPECT_FALSE(second->isConnected());

    controller->disconnectBT4_CH();
    scheduler->runFor(1s);
    second->device()->setConnectResult(platform::FakeBluetoothDevice::ConnectResult::NoAnswer);
    controller->connectBTv4(Value(peripheral), 10, 5);
    controller->connectBTv4(Value(peripheral), 10, 5);
    scheduler->runFor(1s);
    EXPECT_EQ(protocol->errors.back().first, 4);
    // The attempt that never answers ends with error 2 after its timeout.
    scheduler->runFor(10s);
    EXPECT_EQ(protocol->errors.back().first, 2);
}

// A retrieval that finds no reader arms nothing: no error 2 follows.
TEST_F(BluetoothLinkTest, Retrieve_UnknownIdentifier_NoneAndNoLateError) {
    controller->setDRProjectCode(13);
    auto reader = addReader();
    EXPECT_FALSE(controller->retrievePeripheralsWithUUID("00000000-0000-4000-8000-0000000000FF").has_value());
    auto known = controller->retrievePeripheralsWithUUID(reader->device()->identifier());
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->size(), 1u);
    scheduler->runFor(30s);
    EXPECT_TRUE(protocol->errors.empty());
}

// A reader whose cancelled attempt still connects does not become the link: the reader the app asked
// for last does, and only its input is taken.
TEST_F(BluetoothLinkTest, Connect_CancelArrivesTooLate_OnlyTheChosenReaderIsTheLink) {
    controller->setDRProjectCode(13);
    auto abandoned = addReader(named("Abandoned"));
    abandoned->device()->setConnectDelay(30ms);
    abandoned->device()->setCompletesCancelledConnect(true);
    auto chosen = addReader(named("Chosen"));
    chosen->device()->setConnectDelay(50ms);
    auto a = controller->retrievePeripheralsWithUUID(abandoned->device()->identifier())->front();
    auto c = controller->retrievePeripheralsWithUUID(chosen->device()->identifier())->front();
    controller->connectBTv4(Value(a), 10, 5);
    scheduler->runFor(10ms);
    controller->connectBTv4(Value(c), 10, 5);
    scheduler->runFor(1s);
    EXPECT_EQ(protocol->connected, 1);
    EXPECT_FALSE(abandoned->isConnected());
    EXPECT_TRUE(chosen->isConnected());
    EXPECT_EQ(controller->getConnectedPeripheral(), c);
    EXPECT_TRUE(protocol->errors.empty());

    chosen->sendFrame(SimulatedReaderCodec::payloadCommand("8001", {}));
    scheduler->runFor(1s);
    EXPECT_EQ(protocol->c11Records().size(), 1u);
}

// 40 bytes go out as chunks of 18, 18 and 4, with response on "FFA2".
TEST_F(BluetoothLinkTest, Write_40Bytes_ChunksOf18_18_4) {
    auto reader = connectedReader(13);
    controller->sendBTv4Data(Dictionary{{"isSendBT4DataWithoutCommandProtocol", true}, {"data", Bytes(40, 0x33)}});
    scheduler->runFor(1s);
    std::vector<std::size_t> sizes;
    for (const auto& w : reader->writes()) {
        sizes.push_back(w.data.size());
        EXPECT_EQ(w.characteristic, "FFA2");
        EXPECT_TRUE(w.withResponse);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{18, 18, 4}));
}

// Switching the adapter off while the link is up: list refreshes, the disconnect without a record, state 4.
TEST_F(BluetoothLinkTest, AdapterOff_LinkUp_RefreshDisconnectStateInOrder) {
    auto reader = connectedReader(13);
    protocol->log.clear();
    environment->setState(platform::BluetoothCentralState::PoweredOff);
    scheduler->runFor(1s);
    EXPECT_EQ(protocol->log, (std::vector<std::string>{"listDict 0", "list 0", "disconnected none", "state 4"}));
    EXPECT_FALSE(controller->isConnectedBTv4Device());
    EXPECT_EQ(controller->getCBCentralManagerState(), 4);
}

// Signal strength read: error 10 alone without a link; the reader's value with one.
TEST_F(BluetoothLinkTest, ReadRssi_WithAndWithoutLink_AsRuled) {
    controller->setDRProjectCode(13);
    controller->readRssiOfConnectedDevice();
    scheduler->runFor(1s);
    EXPECT_EQ(protocol->log.back(), "error 10");
    auto reader = addReader();
    ASSERT_TRUE(connect(reader));
    reader->device()->setRssi(-61);
    controller->readRssiOfConnectedDevice();
    scheduler->runFor(1s);
    EXPECT_EQ(protocol->rssiReads, std::vector<int>{-61});
}

// The end of an established link is reported with the reader's name, the empty text for a nameless one.
TEST_F(BluetoothLinkTest, LinkLost_NamelessReader_EmptyName) {
    auto reader = connectedReader(13);
    reader->device()->setName(std::nullopt);
    reader->device()->disconnect();
    scheduler->runFor(1s);
    ASSERT_EQ(protocol->disconnects.size(), 1u);
    ASSERT_TRUE(protocol->disconnects[0].has_value());
    EXPECT_EQ(protocol->disconnects[0]->textOr("name", "?"), "");
    EXPECT_FALSE(controller->isConnectedBTv4Device());
}

// Write confirmations go up from the link as onBTv4DidWriteValue, one per confirmed chunk.
TEST_F(BluetoothLinkTest, WriteConfirmation_Relayed_PerChunk) {
    struct Recorder : trovix::CH3_BT4_GenericBTv4ControllerDelegate {
        int confirmations = 0;
        void onBTv4DidWriteValue() override { ++confirmations; }
    };
    auto reader = connectedReader(13);
    auto recorder = std::make_shared<Recorder>();
    auto link = CH3_BT4_GenericBTv4Controller::sharedInstance();
    link->setDelegate(recorder);
    link->sendBTv4Data(Bytes(20, 0x01));
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->confirmations, 2);
    EXPECT_EQ(link->objPeripheralService()->didWriteValueCompletedCount(), 1);  // from -1
}

namespace {

// Whether another thread can read the discovery and get the link's shared instance at once, as it must
// for a delegate that hands an event to a thread and waits for it (the channel controller's list refresh
// asks for the shared instance). Only a lock held across the event makes it wait: the answer is then no
// after 5 s, instead of a hang.
bool linkFreeForAnotherThread() {
    auto done = std::make_shared<std::promise<void>>();
    auto answered = done->get_future();
    std::thread([done] {
        CH3_BT4_Discovery::sharedInstance()->foundPeripherals();
        CH3_BT4_GenericBTv4Controller::sharedInstance();
        done->set_value();
    }).detach();
    return answered.wait_for(5s) == std::future_status::ready;
}

}  // namespace

// Each kind of event reaches the link's delegate with no lock of the link held: list refresh, link up,
// link lost, adapter state.
TEST_F(BluetoothLinkTest, Events_ReachDelegate_WithNoLinkLockHeld) {
    struct Recorder : trovix::CH3_BT4_GenericBTv4ControllerDelegate {
        std::map<std::string, bool> freeByEvent;  // first event of each kind
        void note(const std::string& event) {
            if (!freeByEvent.count(event)) freeByEvent[event] = linkFreeForAnotherThread();
        }
        void onBTv4DeviceListRefreshWithDict(const Dictionary&) override { note("list"); }
        void onBTv4DeviceConnected() override { note("up"); }
        void onBTv4DeviceDisconnectedWithDict(const std::optional<Dictionary>&) override { note("lost"); }
        void onBTv4DidUpdateState(int) override { note("state"); }
    };
    auto recorder = std::make_shared<Recorder>();
    auto link = CH3_BT4_GenericBTv4Controller::sharedInstance();
    link->setDelegate(recorder);
    link->setBTv4ObjDRProjectCode(13);
    auto reader = addReader();
    link->scanBTv4({}, 0, -127, 1.0f);
    scheduler->runFor(500ms);
    link->stopScanBTv4();
    const auto found = link->retrievePeripheralsWithUUID(reader->device()->identifier());
    ASSERT_TRUE(found && !found->empty());
    link->connectBTv4(Value(found->front()));
    scheduler->runFor(1s);
    reader->device()->disconnect();
    scheduler->runFor(1s);
    environment->setState(platform::BluetoothCentralState::PoweredOff);
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->freeByEvent,
              (std::map<std::string, bool>{{"list", true}, {"up", true}, {"lost", true}, {"state", true}}));
}
