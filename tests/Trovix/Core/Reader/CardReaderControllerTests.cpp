// The card-reader controller end to end: the reader event bus as the
// facade's delegate, the whole driver stack below it, simulated readers
// behind the fake central, virtual time. Scans, connects, the reader model
// from the device information, disconnects, refusals and the handler lists.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVReaderConnectionEventDelegate.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Events/TVXDEROVDeviceControllerDelegate.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TVXOrrinTwo.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Services/MethodOnlyValidForMacOSException.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::Array;
using platform::Bytes;
using platform::Value;
using simulators::SimulatedDeviceInformation;
using simulators::SimulatedPayloadReader;
using trovix::TrovixCardReader;
using trovix::TVXCardReaderController;
using trovix::TVXDEROVReaderConnectionEventDelegate;
using Op = trovix::ZAZezovaControllerDelegate::Operation;

class CardReaderControllerTest : public emvtest::LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        readerController = TVXCardReaderController::sharedController();
        // The link fixture gave the main controller its recorder: the bus takes the facade's events again, as
        // when the controller was first made.
        readerController->getZAZezovaControllerInstance()->setDelegate(readerController->eventDispatch());
        onConnected = TVXCardReaderController::connectedHandler([this](const std::shared_ptr<TrovixCardReader>& r) {
            connected.push_back(r);
            log.push_back("connected");
        });
        onDisconnected = TVXCardReaderController::disconnectedHandler([this] {
            ++disconnected;
            log.push_back("disconnected");
        });
        onFailed = TVXCardReaderController::errorHandler([this](const TVXCardReaderController::Error& e) {
            failed.push_back(e ? e->code() : -1);
            log.push_back("failed");
        });
        onError = TVXCardReaderController::errorHandler([this](const TVXCardReaderController::Error& e) {
            deviceErrors.push_back(e ? e->code() : -1);
            log.push_back("error");
        });
        readerController->subscribeOnCardReaderConnected(onConnected);
        readerController->subscribeOnCardReaderDisConnected(onDisconnected);
        readerController->subscribeOnCardReaderConnectionFailed(onFailed);
        readerController->subscribeOnCardReaderError(onError);
        scheduler->runUntilIdle();
    }
    // The controller is the process's: the next test finds no reader connected, no listener of this test on
    // the bus and no handler (the fixture's hold this fixture, a test's own may hold its locals).
    void TearDown() override {
        if (readerController->isReaderConnected()) readerController->disconnectReader();
        scheduler->runFor(5s);
        LinkFixture::TearDown();
        readerController->resetForTesting();
    }

    // A simulated reader that answers Init and then the device information
    // with D3 holding `productCode` (see SimulatedDeviceInformation).
    std::shared_ptr<SimulatedPayloadReader> readerOfModel(const std::string& productCode,
                                                          simulators::SimulatedReader::Options options = {}) {
        auto r = readerAnsweringInit(platform::bytesFromHex("D30430353030"), std::move(options));
        SimulatedDeviceInformation::script(*r, SimulatedDeviceInformation::tagsForModel(productCode));
        return r;
    }
    simulators::SimulatedReader::Options named(const std::string& name) {
        simulators::SimulatedReader::Options o;
        o.name = name;
        return o;
    }
    // Scans with no list handler and connects the first reader found.
    void connectFirst() {
        readerController->connectBluetoothReader(nullptr);
        scheduler->runFor(5s);
    }
    int connectionListeners() const {
        int n = 0;
        for (const auto& l : readerController->eventDispatch()->getSubscribers())
            if (dynamic_cast<const TVXDEROVReaderConnectionEventDelegate*>(l.get())) ++n;
        return n;
    }

    std::shared_ptr<TVXCardReaderController> readerController;
    trovix::TVXCardReaderConnectedHandler onConnected;
    trovix::TVXCardReaderDisconnectedHandler onDisconnected;
    trovix::TVXCardReaderErrorHandler onFailed;
    trovix::TVXCardReaderErrorHandler onError;
    std::vector<std::shared_ptr<TrovixCardReader>> connected;
    int disconnected = 0;
    std::vector<long long> failed;
    std::vector<long long> deviceErrors;
    std::vector<std::string> log;
};

// Three readers found in one scan result go to the list handler and none is connected; the host's pick connects.
// (The driver reports each discovered reader in a result of its own, so the
// three peripherals of a real scan are handed to the bus as one result.)
TEST_F(CardReaderControllerTest, ConnectBluetoothReader_ThreeFoundWithListHandler_HostPicks) {
    auto a = readerOfModel("ZRC20", named("DEROV A"));
    auto b = readerOfModel("03000001", named("DEROV B"));
    auto c = readerOfModel("ZRC20", named("DEROV C"));
    Array three;
    for (const auto& r : {a, b, c}) {
        auto found = controller->retrievePeripheralsWithUUID(r->device()->identifier());
        ASSERT_TRUE(found && !found->empty());
        three.push_back(Value(found->front()));
    }
    std::vector<Array> lists;
    readerController->connectBluetoothReader([&](const Array& found) { lists.push_back(found); });
    scheduler->runFor(10ms);  // the scan has started
    readerController->eventDispatch()->onBTReturnScanResults(three);
    scheduler->runFor(5s);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], three);
    EXPECT_TRUE(log.empty());
    for (const auto& r : {a, b, c}) EXPECT_TRUE(r->receivedCommandIds().empty());
    EXPECT_TRUE(readerController->eventDispatch()->getSubscribers().empty());
    // The host answers with the second reader: D3 03 00 00 01 names an Orrin Two.
    readerController->connectToBluetoothReader(lists[0][1]);
    scheduler->runFor(5s);
    ASSERT_EQ(log, (std::vector<std::string>{"connected"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<trovix::TVXOrrinTwo>(connected[0]));
    EXPECT_FALSE(b->receivedCommandIds().empty());
    EXPECT_TRUE(a->receivedCommandIds().empty());
}

// Without a list handler the first reader found is connected; D3 "ZRC20" in ASCII gives a ZR2 with that product ID.
TEST_F(CardReaderControllerTest, ConnectBluetoothReader_NoListHandler_FirstConnectedAsModel) {
    auto a = readerOfModel("ZRC20", named("DEROV A"));
    auto b = readerOfModel("03000001", named("DEROV B"));
    auto c = readerOfModel("ZRC20", named("DEROV C"));
    connectFirst();
    ASSERT_EQ(log, (std::vector<std::string>{"connected"}));
    auto zr2 = std::dynamic_pointer_cast<trovix::TVXOrrinZR2>(connected[0]);
    ASSERT_TRUE(zr2);
    EXPECT_EQ(zr2->productID(), std::optional<std::string>("ZRC20"));
    EXPECT_EQ(readerController->connectedReader(), connected[0]);
    EXPECT_TRUE(readerController->isReaderConnected());
    EXPECT_EQ(connected[0]->connectionStatus(), 2);
    EXPECT_FALSE(a->receivedCommandIds().empty());
    EXPECT_TRUE(b->receivedCommandIds().empty());
    EXPECT_TRUE(c->receivedCommandIds().empty());
    // Only the Bluetooth watcher stays on the bus.
    EXPECT_EQ(connectionListeners(), 1);
    EXPECT_EQ(readerController->eventDispatch()->getSubscribers().size(), 1u);
    EXPECT_EQ(trovix::TVXConnectedReaderSource::currentConnectedReader(), connected[0]);
}

// D3 03 00 00 01 gives an Orrin Two.
TEST_F(CardReaderControllerTest, ConnectToBluetoothReaderWithSerial_HexProductCode_OrrinTwo) {
    auto r = readerOfModel("03000001", named("DEROV 4711"));
    readerController->connectToBluetoothReaderWithSerial("DEROV 4711");
    scheduler->runFor(5s);
    ASSERT_EQ(log, (std::vector<std::string>{"connected"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<trovix::TVXOrrinTwo>(connected[0]));
    EXPECT_EQ(connected[0]->connectionMethod(), 2);
}

// An empty scan result on the bus: one connection-failed event with no error, and no connect.
TEST_F(CardReaderControllerTest, ScanResults_EmptyList_OneFailureNoErrorNoConnect) {
    auto r = readerOfModel("ZRC20");
    for (bool bySerial : {false, true}) {
        SCOPED_TRACE(bySerial);
        log.clear();
        failed.clear();
        if (bySerial)
            readerController->connectToBluetoothReaderWithSerial("DEROV BLE Reader");
        else
            readerController->connectBluetoothReader([&](const Array&) { log.push_back("list"); });
        scheduler->runFor(10ms);  // the scan has started
        readerController->eventDispatch()->onBTReturnScanResults({});
        scheduler->runFor(5s);
        EXPECT_EQ(log, (std::vector<std::string>{"failed"}));
        EXPECT_EQ(failed, (std::vector<long long>{-1}));
        EXPECT_TRUE(r->receivedCommandIds().empty());
        EXPECT_TRUE(readerController->eventDispatch()->getSubscribers().empty());
        readerController->getZAZezovaControllerInstance()->stopBTScan();
        scheduler->runFor(1s);
    }
}

}  // namespace

namespace {

// A scan that finds nothing for 60 s: one device error 998483, no connection-failed event.
TEST_F(CardReaderControllerTest, ConnectBluetoothReader_ScanTimesOut_OneDeviceError) {
    readerController->connectBluetoothReader(nullptr);
    scheduler->runFor(65s);
    EXPECT_EQ(log, (std::vector<std::string>{"error"}));
    EXPECT_EQ(deviceErrors, (std::vector<long long>{998483}));
    EXPECT_TRUE(readerController->eventDispatch()->getSubscribers().empty());
}

// Bluetooth switched off: connection-failed 11021 and one error-level log line.
TEST_F(CardReaderControllerTest, ConnectBluetoothReader_BluetoothOff_FailedWithOneErrorLine) {
    auto lines = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(lines, platform::LogLevel::Error);
    environment->setState(platform::BluetoothCentralState::PoweredOff);
    scheduler->runFor(1s);
    readerController->connectBluetoothReader(nullptr);
    scheduler->runFor(5s);
    platform::Log::removeDestination(lines);
    EXPECT_EQ(log, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(failed, (std::vector<long long>{11021}));
    int matching = 0;
    for (const auto& l : lines->lines()) matching += l.find("onRequestEnableBluetoothInSettings") != std::string::npos;
    EXPECT_EQ(matching, 1);
    EXPECT_TRUE(readerController->eventDispatch()->getSubscribers().empty());
}

// A connect the fake central leaves unanswered times out: one connection-failed 11011, its listeners gone.
TEST_F(CardReaderControllerTest, ConnectToBluetoothReader_ConnectUnanswered_TimeoutFailure) {
    auto r = readerOfModel("ZRC20");
    r->device()->setConnectResult(platform::FakeBluetoothDevice::ConnectResult::NoAnswer);
    connectFirst();
    scheduler->runFor(60s);
    EXPECT_EQ(log, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(failed, (std::vector<long long>{11011}));
    EXPECT_TRUE(readerController->eventDispatch()->getSubscribers().empty());
    EXPECT_FALSE(readerController->isReaderConnected());
}

// A product code that names no model: connection-failed 11002, no connected event, link closed, a new connect works.
TEST_F(CardReaderControllerTest, DeviceInfo_UnknownProductCode_FailedAndLinkClosed) {
    auto r = readerOfModel("QQ999");
    connectFirst();
    scheduler->runFor(5s);
    EXPECT_EQ(log, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(failed, (std::vector<long long>{11002}));
    EXPECT_FALSE(readerController->connectedReader());
    EXPECT_EQ(connectionListeners(), 0);
    EXPECT_EQ(readerController->getZAZezovaControllerInstance()->getConnectionMode(), trovix::ZAZezovaConnectionMode_None);
    // The host can try again.
    log.clear();
    r->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
    SimulatedDeviceInformation::script(*r, SimulatedDeviceInformation::tagsForModel("ZRC20"));
    connectFirst();
    EXPECT_EQ(log, (std::vector<std::string>{"connected"}));
}

// disconnectReader on a Bluetooth reader sends 0x802A; the disconnected handlers run once, when the link is down.
TEST_F(CardReaderControllerTest, DisconnectReader_Bluetooth_802AThenOneDisconnected) {
    auto r = readerOfModel("ZRC20");
    connectFirst();
    ASSERT_TRUE(readerController->isReaderConnected());
    log.clear();
    readerController->disconnectReader();
    scheduler->runFor(5s);
    const auto ids = r->receivedCommandIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "802A"), ids.end());
    EXPECT_EQ(log, (std::vector<std::string>{"disconnected"}));
    EXPECT_FALSE(readerController->connectedReader());
    EXPECT_TRUE(readerController->eventDispatch()->getSubscribers().empty());
    // Nothing connected now: 11002.
    readerController->disconnectReader();
    EXPECT_EQ(deviceErrors, (std::vector<long long>{11002}));
}

// Connecting while a Bluetooth reader is connected: one device error 11007 and nothing else.
TEST_F(CardReaderControllerTest, Connect_WhileBluetoothConnected_OnlyAlreadyConnectedError) {
    auto r = readerOfModel("ZRC20");
    connectFirst();
    ASSERT_TRUE(readerController->isReaderConnected());
    log.clear();
    const auto subscribers = readerController->eventDispatch()->getSubscribers();
    const auto audioCalls = audio->calls.size();
    readerController->connectAudioReader();
    readerController->connectBluetoothReader(nullptr);
    readerController->connectToBluetoothReaderWithSerial("DEROV BLE Reader");
    scheduler->runFor(5s);
    EXPECT_EQ(log, (std::vector<std::string>{"error", "error", "error"}));
    EXPECT_EQ(deviceErrors, (std::vector<long long>{11007, 11007, 11007}));
    EXPECT_EQ(readerController->eventDispatch()->getSubscribers(), subscribers);
    EXPECT_EQ(audio->calls.size(), audioCalls);
    EXPECT_TRUE(readerController->isReaderConnected());
}

// Bad input: an empty serial (11016, no scan); a USB connect raises; connect while on audio or USB gives 11006.
TEST_F(CardReaderControllerTest, BadInput_EmptySerialUsbAndOtherMethods_Refused) {
    auto r = readerOfModel("ZRC20");
    readerController->connectToBluetoothReaderWithSerial("");
    scheduler->runFor(5s);
    EXPECT_EQ(log, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(failed, (std::vector<long long>{11016}));
    EXPECT_TRUE(r->receivedCommandIds().empty());
    EXPECT_TRUE(readerController->eventDispatch()->getSubscribers().empty());
    EXPECT_THROW(readerController->connectUSBReader(), trovix::MethodOnlyValidForMacOSException);
    struct Case {
        std::int64_t method;
        long long audioError, bluetoothError;
    };
    for (const Case& c : {Case{1, 11006, 11006}, Case{3, 11007, 11006}}) {
        SCOPED_TRACE(c.method);
        deviceErrors.clear();
        auto reader = trovix::TVXDEROVUtility::models().at("ZRC20").readerWithDeviceInfo({{"productID", "ZRC20"}});
        reader->setConnectionMethod(c.method);
        reader->setConnectionStatus(2);
        readerController->setConnectedReader(reader);
        readerController->connectAudioReader();
        readerController->connectBluetoothReader(nullptr);
        EXPECT_EQ(deviceErrors, (std::vector<long long>{c.audioError, c.bluetoothError}));
    }
}

// A connected handler that unsubscribes itself: the others still hear this event; it does not hear the next.
TEST_F(CardReaderControllerTest, ConnectedEvent_HandlerUnsubscribesItself_OthersStillCalled) {
    std::vector<std::string> heard;
    trovix::TVXCardReaderConnectedHandler self;
    self = TVXCardReaderController::connectedHandler([&](const std::shared_ptr<TrovixCardReader>&) {
        heard.push_back("self");
        readerController->unsubscribeOnCardReaderConnected(self);
    });
    auto other = TVXCardReaderController::connectedHandler(
        [&](const std::shared_ptr<TrovixCardReader>&) { heard.push_back("other"); });
    readerController->subscribeOnCardReaderConnected(self);
    readerController->subscribeOnCardReaderConnected(other);
    readerController->subscribeOnCardReaderConnected(other);  // listed once
    readerController->fireOnCardReaderConnectedEvent(nullptr);
    readerController->fireOnCardReaderConnectedEvent(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"self", "other", "other"}));
    EXPECT_EQ(log, (std::vector<std::string>{"connected", "connected"}));
    self = nullptr;
}

// Hex-encoded product codes find their class; a code naming no model, or none, gives no record.
TEST_F(CardReaderControllerTest, GetCardReaderInstance_ProductCodes_ModelClass) {
    auto zr2 = readerController->getCardReaderInstanceWithDeviceInfo({{"productID", "5A52433230"}});
    EXPECT_TRUE(std::dynamic_pointer_cast<trovix::TVXOrrinZR2>(zr2));
    EXPECT_FALSE(readerController->getCardReaderInstanceWithDeviceInfo({{"productID", "NOPE"}}));
    EXPECT_FALSE(readerController->getCardReaderInstanceWithDeviceInfo({}));
    EXPECT_FALSE(readerController->connectedReader());
}

// enableReaderLogs keeps its flag.
TEST_F(CardReaderControllerTest, EnableReaderLogs_Flag_Kept) {
    EXPECT_FALSE(readerController->readerLogsEnabled());
    readerController->enableReaderLogs(true);
    EXPECT_TRUE(readerController->readerLogsEnabled());
}

}  // namespace

namespace {

// Audio jack: the monitor asks for the device information at once; disconnectReader stops audio, one disconnected
// event, and no connection listener stays on the bus.
TEST_F(CardReaderControllerTest, ConnectAudioReader_ThenDisconnect_OneDisconnectedListenersGone) {
    readerController->connectAudioReader();
    scheduler->runFor(100ms);
    ASSERT_TRUE(readerController->monitorAudioDeviceConnectionListener());
    // The device information as the facade delivers it.
    readerController->eventDispatch()->onReturnDeviceInfo({{"productID", "CHC10"}, {"batteryPercentage", "64"}});
    ASSERT_EQ(log, (std::vector<std::string>{"connected"}));
    EXPECT_EQ(connected[0]->name(), "Pellam 1.0");
    EXPECT_EQ(connected[0]->connectionMethod(), 1);
    EXPECT_TRUE(readerController->isReaderConnected());
    EXPECT_EQ(connectionListeners(), 1);  // the monitor
    // Connecting again while on the audio jack: 11006 for both kinds.
    readerController->connectAudioReader();
    readerController->connectBluetoothReader(nullptr);
    EXPECT_EQ(deviceErrors, (std::vector<long long>{11006, 11006}));
    log.clear();
    readerController->disconnectReader();
    scheduler->runFor(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"disconnected"}));
    EXPECT_FALSE(readerController->connectedReader());
    EXPECT_EQ(connectionListeners(), 0);
    // A later plug or unplug reaches nobody.
    readerController->eventDispatch()->onAudioDeviceUnplugged();
    EXPECT_EQ(log, (std::vector<std::string>{"disconnected"}));
}

}  // namespace
