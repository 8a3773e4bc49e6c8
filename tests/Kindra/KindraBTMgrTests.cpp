// The Bluetooth LE reader manager against the fake radio world: its own
// central and the reader channel's are fake centrals of one environment that
// holds simulated readers advertising FFA0 under their serial numbers; the
// card-reader controller and the whole driver stack below it run in virtual
// time. States and the device-ready notice, discovery, connecting by serial
// number, disconnecting, and the error texts.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3LinkTestSupport.h"
#include "Kindra/KindraBTMgr.h"
#include "KindraTestSupport.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Storage/UserDefaults.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using kindra::KindraBTMgr;
using platform::BluetoothCentralState;
using simulators::SimulatedDeviceInformation;
using simulators::SimulatedPayloadReader;
using trovix::TVXCardReaderController;
using Texts = std::vector<std::string>;

constexpr const char* kDeviceReady = "com.Ulvane.RDRDeviceReady.Notification";
constexpr const char* kDisconnect = "com.Ulvane.RDRDisconnect.Notification";

// Records every delegate call in order.
class RecordingBTDelegate : public kindra::KindraBTMgrDelegate {
public:
    std::vector<Texts> lists;
    Texts log;
    void didLocateReaders(const std::vector<std::string>& readers) override {
        lists.push_back(readers);
        log.push_back("located");
    }
    void didConnectReader() override { log.push_back("connected"); }
    void didReceiveReaderError(const std::string& error) override { log.push_back("error [" + error + "]"); }
    void didFailReaderConnection(const std::string& error) override { log.push_back("failed [" + error + "]"); }
};

// Counts the posts of one notice and keeps their senders.
struct NoticeEar {
    std::vector<platform::ObjectRef> senders;
    std::function<void()> onPost;
    platform::NotificationToken token = 0;
    explicit NoticeEar(const std::string& name) {
        token = platform::NotificationCenter::defaultCenter().addObserverForName(
            name, [this](const platform::Notification& n) {
                senders.push_back(n.object);
                if (onPost) onPost();
            });
    }
    ~NoticeEar() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
};

class KindraBTMgrTest : public emvtest::LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        platform::ConsoleOutput::setSink(console);
        readerController = kindratest::cardReaderControllerOnTop();
        manager = KindraBTMgr::sharedInstance();
        manager->setDelegate(delegate);
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        platform::ConsoleOutput::setSink(nullptr);
        LinkFixture::TearDown();
        kindratest::resetBridgeState();
    }

    // A simulated reader advertising FFA0 under `serial` that answers Init
    // and the device information of a ZR2.
    std::shared_ptr<SimulatedPayloadReader> readerWithSerial(const std::string& serial) {
        simulators::SimulatedReader::Options options;
        options.name = serial;
        auto r = readerAnsweringInit(platform::bytesFromHex("D30430353030"), std::move(options));
        SimulatedDeviceInformation::script(*r, SimulatedDeviceInformation::tagsForModel("ZRC20"));
        return r;
    }
    // A second reader that advertises FFA0 without a name.
    std::shared_ptr<SimulatedPayloadReader> namelessReader() {
        auto r = SimulatedPayloadReader::make(environment);
        r->device()->setName(std::nullopt);
        return r;
    }
    std::shared_ptr<platform::FakeBluetoothCentral> managerCentral() const {
        return std::dynamic_pointer_cast<platform::FakeBluetoothCentral>(manager->centralManager());
    }
    bool managerScansForReaders() const {
        auto c = managerCentral();
        return c && c->isScanning() && c->scanServices() == std::vector{platform::BluetoothUUID("FFA0")} &&
               !c->scanAllowsDuplicates();
    }
    std::size_t controllerHandlers() const {
        return readerController->onCardReaderConnectedListeners().size() +
               readerController->onCardReaderDisconnectedListeners().size() +
               readerController->onCardReaderConnectionFailedListeners().size() +
               readerController->onCardReaderErrorListeners().size();
    }
    Texts consoleLinesStartingWith(const std::string& prefix) const {
        Texts out;
        for (const auto& l : console->lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    static std::string hostDomain() { return platform::Bundle::mainBundle()->bundleIdentifier().value_or(""); }

    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
    std::shared_ptr<TVXCardReaderController> readerController;
    std::shared_ptr<KindraBTMgr> manager;
    std::shared_ptr<RecordingBTDelegate> delegate = std::make_shared<RecordingBTDelegate>();
};

// Before the start nothing scans; then each adapter state 0 to 5 writes its line, power-on posts the notice and scans FFA0.
TEST_F(KindraBTMgrTest, StartKindraBTMgr_AdapterStates_StateLinesNoticeAndScan) {
    manager->scanForReaders();
    manager->stopScan();
    EXPECT_FALSE(manager->centralManager());
    EXPECT_TRUE(console->lines().empty());

    NoticeEar ready(kDeviceReady);
    manager->startKindraBTMgr();
    scheduler->runFor(100ms);
    ASSERT_TRUE(managerCentral());
    EXPECT_EQ(ready.senders.size(), 1u);
    EXPECT_TRUE(managerScansForReaders());
    for (auto state : {BluetoothCentralState::Unknown, BluetoothCentralState::Resetting,
                       BluetoothCentralState::Unsupported, BluetoothCentralState::Unauthorized,
                       BluetoothCentralState::PoweredOff}) {
        environment->setState(state);
        scheduler->runFor(100ms);
        EXPECT_FALSE(managerCentral()->isScanning());
    }
    environment->setState(BluetoothCentralState::PoweredOn);
    scheduler->runFor(100ms);
    EXPECT_EQ(consoleLinesStartingWith("central.state is "),
              (Texts{"central.state is .poweredOn", "central.state is .unknown", "central.state is .resetting",
                     "central.state is .unsupported", "central.state is .unauthorized", "central.state is .poweredOff",
                     "central.state is .poweredOn"}));
    ASSERT_EQ(ready.senders.size(), 2u);
    for (const auto& sender : ready.senders) EXPECT_EQ(sender, manager);
    EXPECT_TRUE(managerScansForReaders());
    EXPECT_TRUE(delegate->log.empty());
}

// Two readers, one nameless: [A], [A, "INVALIDSERIAL"]; a new scan lists both again; power-on scans only after a start.
TEST_F(KindraBTMgrTest, Discovery_TwoReaders_ListGrowsAndPowerOnNeedsStart) {
    auto a = readerWithSerial("SERIAL-4711");
    manager->startKindraBTMgr();
    scheduler->runFor(1s);
    auto b = namelessReader();
    scheduler->runFor(1s);
    ASSERT_EQ(delegate->lists, (std::vector<Texts>{{"SERIAL-4711"}, {"SERIAL-4711", "INVALIDSERIAL"}}));
    ASSERT_TRUE(manager->holdPeripheralSoiOSWontRelease());
    EXPECT_EQ(manager->holdPeripheralSoiOSWontRelease()->identifier(), b->device()->identifier());
    EXPECT_EQ(manager->holdPeripheralSoiOSWontRelease()->delegate(), manager);
    EXPECT_FALSE(manager->peripheralManager());
    EXPECT_TRUE(a->received().empty());  // found, never connected

    // A new scan: both are listed again.
    manager->scanForReaders();
    scheduler->runFor(1s);
    ASSERT_EQ(manager->locatedDevices().size(), 4u);
    Texts again(manager->locatedDevices().begin() + 2, manager->locatedDevices().end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (Texts{"INVALIDSERIAL", "SERIAL-4711"}));
    EXPECT_EQ(delegate->lists.size(), 4u);

    // Off and on: the device-ready observation ended with the first discovery.
    manager->stopScan();
    environment->setState(BluetoothCentralState::PoweredOff);
    scheduler->runFor(100ms);
    environment->setState(BluetoothCentralState::PoweredOn);
    scheduler->runFor(1s);
    EXPECT_FALSE(managerCentral()->isScanning());
    EXPECT_EQ(delegate->lists.size(), 4u);
    // A new start scans again, with a new central.
    const auto first = manager->centralManager();
    manager->startKindraBTMgr();
    scheduler->runFor(1s);
    EXPECT_NE(manager->centralManager(), first);
    EXPECT_TRUE(managerScansForReaders());
    EXPECT_EQ(delegate->lists.size(), 6u);

    // No delegate: still recorded.
    manager->setDelegate(nullptr);
    manager->scanForReaders();
    scheduler->runFor(1s);
    EXPECT_EQ(manager->locatedDevices().size(), 8u);
    EXPECT_EQ(delegate->lists.size(), 6u);
}

// With no reader connected: one more handler of each kind, the controller connects that serial, didConnectReader.
TEST_F(KindraBTMgrTest, ConnectBTReader_NoReaderConnected_SubscribesAndConnects) {
    auto other = readerWithSerial("SERIAL-0001");
    auto r = readerWithSerial("SERIAL-4711");
    const auto connected = readerController->onCardReaderConnectedListeners().size();
    const auto disconnected = readerController->onCardReaderDisconnectedListeners().size();
    const auto failed = readerController->onCardReaderConnectionFailedListeners().size();
    const auto errors = readerController->onCardReaderErrorListeners().size();
    EXPECT_FALSE(manager->isBTReaderConnected());
    manager->connectBTReader("SERIAL-4711");
    EXPECT_EQ(readerController->onCardReaderConnectedListeners().size(), connected + 1);
    EXPECT_EQ(readerController->onCardReaderDisconnectedListeners().size(), disconnected + 1);
    EXPECT_EQ(readerController->onCardReaderConnectionFailedListeners().size(), failed + 1);
    EXPECT_EQ(readerController->onCardReaderErrorListeners().size(), errors + 1);
    EXPECT_TRUE(delegate->log.empty());
    scheduler->runFor(5s);
    EXPECT_EQ(delegate->log, Texts{"connected"});
    EXPECT_TRUE(manager->isBTReaderConnected());
    EXPECT_TRUE(readerController->readerLogsEnabled());
    EXPECT_FALSE(r->receivedCommandIds().empty());
    EXPECT_TRUE(other->receivedCommandIds().empty());
}

// The manager's own scan ends once the reader it looks for is connected, by a connect request or at once when one already is.
TEST_F(KindraBTMgrTest, ConnectBTReader_ReaderConnected_ManagerScanStops) {
    auto r = readerWithSerial("SERIAL-4711");
    manager->startKindraBTMgr();
    scheduler->runFor(1s);
    ASSERT_TRUE(managerScansForReaders());
    manager->connectBTReader("SERIAL-4711");
    scheduler->runFor(5s);
    ASSERT_EQ(delegate->log, (Texts{"located", "connected"}));
    EXPECT_FALSE(managerCentral()->isScanning());

    manager->scanForReaders();
    ASSERT_TRUE(managerScansForReaders());
    manager->connectBTReader("SERIAL-4711");
    EXPECT_EQ(delegate->log, (Texts{"located", "connected", "connected"}));
    EXPECT_FALSE(managerCentral()->isScanning());
}

// With a reader connected: reader logs on and didConnectReader at once; no subscription, no connection request.
TEST_F(KindraBTMgrTest, ConnectBTReader_ReaderConnected_AtOnceNoSubscriptionNoRequest) {
    auto r = readerWithSerial("SERIAL-4711");
    readerController->connectToBluetoothReaderWithSerial("SERIAL-4711");
    scheduler->runFor(5s);
    ASSERT_TRUE(readerController->isReaderConnected());
    ASSERT_FALSE(readerController->readerLogsEnabled());
    std::vector<long long> deviceErrors;
    readerController->subscribeOnCardReaderError(
        TVXCardReaderController::errorHandler([&](const TVXCardReaderController::Error& e) {
            deviceErrors.push_back(e ? e->code() : -1);
        }));
    const auto handlers = controllerHandlers();
    const auto commands = r->receivedCommandIds().size();
    manager->connectBTReader("SERIAL-4711");
    EXPECT_EQ(delegate->log, Texts{"connected"});
    EXPECT_TRUE(readerController->readerLogsEnabled());
    scheduler->runFor(5s);
    EXPECT_EQ(delegate->log, Texts{"connected"});
    EXPECT_EQ(controllerHandlers(), handlers);
    EXPECT_EQ(r->receivedCommandIds().size(), commands);
    EXPECT_TRUE(deviceErrors.empty());  // the controller was not asked (it would answer 11007)
}

// A serial nobody advertises: the 60 s scan's time-out is reader error 998483; an empty scan result fails with " ".
TEST_F(KindraBTMgrTest, ConnectBTReader_SerialNobodyAdvertises_TimeoutErrorOrSpace) {
    auto r = readerWithSerial("SERIAL-4711");
    manager->connectBTReader("SERIAL-9999");
    scheduler->runFor(59s);
    EXPECT_TRUE(delegate->log.empty());
    scheduler->runFor(6s);
    EXPECT_EQ(delegate->log, Texts{"error [Error: 998483 - ]"});
    EXPECT_FALSE(manager->isBTReaderConnected());
    EXPECT_TRUE(r->receivedCommandIds().empty());

    // Again, the second set of subscriptions hears the same event: twice.
    delegate->log.clear();
    manager->connectBTReader("SERIAL-9999");
    scheduler->runFor(10ms);  // the scan has started
    readerController->eventDispatch()->onBTReturnScanResults({});
    EXPECT_EQ(delegate->log, (Texts{"failed [ ]", "failed [ ]"}));
    EXPECT_TRUE(r->receivedCommandIds().empty());
}

// Error texts "Error: <code> - <domain>" (absent domain ""), " " without a record; each further set hears them again.
TEST_F(KindraBTMgrTest, ErrorTexts_RecordsAndSets_CodeDomainOrSpaceOncePerSet) {
    // An empty serial: the controller refuses it with 11016 (connection failed).
    manager->connectBTReader("");
    EXPECT_EQ(delegate->log, Texts{"failed [Error: 11016 - " + hostDomain() + "]"});
    delegate->log.clear();
    auto withDomain = std::make_shared<trovix::TVXMeaningfulError>(platform::Value("test"), 42, "m", "d");
    withDomain->setDomain("com.example.host");
    auto noDomain = std::make_shared<trovix::TVXMeaningfulError>(platform::Value("test"), -7, "m", "d");
    noDomain->setDomain(std::nullopt);
    struct Case {
        TVXCardReaderController::Error error;
        std::string text;
    };
    for (const Case& c : {Case{withDomain, "Error: 42 - com.example.host"}, Case{noDomain, "Error: -7 - "},
                          Case{nullptr, " "}}) {
        SCOPED_TRACE(c.text);
        delegate->log.clear();
        readerController->fireDeviceErrorEvent(c.error);
        readerController->fireOnCardReaderConnectionFailedEvent(c.error);
        EXPECT_EQ(delegate->log, (Texts{"error [" + c.text + "]", "failed [" + c.text + "]"}));
    }
    // A second set: each event reaches the delegate twice.
    delegate->log.clear();
    manager->connectBTReader("");
    EXPECT_EQ(delegate->log, (Texts(2, "failed [Error: 11016 - " + hostDomain() + "]")));
    delegate->log.clear();
    readerController->fireDeviceErrorEvent(nullptr);
    EXPECT_EQ(delegate->log, (Texts{"error [ ]", "error [ ]"}));
}

// A disconnect after one connectBTReader: "cardReaderAvailable" set to NO twice, the notice posted once by the manager.
TEST_F(KindraBTMgrTest, DisconnectBTReader_AfterConnect_FlagClearedTwiceNoticeOnce) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Heard before the manager's own observer: sets the flag back, so only a
    // second write leaves it NO.
    NoticeEar disconnect(kDisconnect);
    std::vector<bool> seen;
    disconnect.onPost = [&] {
        seen.push_back(defaults.boolForKey("cardReaderAvailable").valueOr(true));
        defaults.setBool(true, "cardReaderAvailable");
    };
    auto r = readerWithSerial("SERIAL-4711");
    manager->connectBTReader("SERIAL-4711");
    scheduler->runFor(5s);
    ASSERT_TRUE(manager->isBTReaderConnected());
    defaults.setBool(true, "cardReaderAvailable");
    manager->disconnectBTReader();
    scheduler->runFor(5s);
    EXPECT_FALSE(manager->isBTReaderConnected());
    ASSERT_EQ(disconnect.senders.size(), 1u);
    EXPECT_EQ(disconnect.senders[0], manager);
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_EQ(defaults.boolForKey("cardReaderAvailable").valueOr(true), false);
    EXPECT_EQ(delegate->log, Texts{"connected"});

    // Nothing connected now: the controller's no-device error reaches the delegate.
    manager->disconnectBTReader();
    EXPECT_EQ(delegate->log, (Texts{"connected", "error [Error: 11002 - " + hostDomain() + "]"}));
    EXPECT_EQ(disconnect.senders.size(), 1u);
}

// A peripheral the host connects through centralManager gets its services listed, an absent name as "".
TEST_F(KindraBTMgrTest, CentralManager_PeripheralConnected_ServicesListed) {
    auto named = readerWithSerial("SERIAL-4711");
    manager->startKindraBTMgr();
    scheduler->runFor(1s);
    auto nameless = namelessReader();
    scheduler->runFor(1s);
    for (const auto& r : {named, nameless}) {
        auto found = manager->centralManager()->retrievePeripheralsWithIdentifiers({r->device()->identifier()});
        ASSERT_EQ(found.size(), 1u);
        manager->centralManager()->connectPeripheral(found[0]);
    }
    scheduler->runFor(1s);
    auto lines = consoleLinesStartingWith("The UUID for ");
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Texts{"The UUID for  is FFA0", "The UUID for SERIAL-4711 is FFA0"}));
    EXPECT_FALSE(manager->isBTReaderConnected());  // the controller knows nothing of it
}

}  // namespace
