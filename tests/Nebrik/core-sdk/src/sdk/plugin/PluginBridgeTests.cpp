/*
 * Checks the traffic between terminal, plug-in manager and device plug-ins in both directions:
 * terminal entries that must reach the bound plug-in, and plug-in reports that must become queued
 * events or host callbacks. wire() prepares a terminal with settings and, on request, the test
 * plug-ins; initDevice followed by run() then makes and binds one. TestPlugin keeps shared state:
 * next() shapes the plug-in made next, so it has to be set before initDevice, while last() and
 * made() give access to those already made. Some entries act at once and others wait in the queue,
 * so many tests look at queued() or at the plug-in before calling run().
 */
#include "Nebrik/core-sdk/src/sdk/GatewayTerminalFixture.h"
#include "Nebrik/core-sdk/src/sdk/plugin/TestPlugin.h"

#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"
#include "Platform/Bluetooth/UnavailableBluetoothCentral.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace trovix;
using namespace trovix::test;

namespace {

using Ops = std::vector<std::string>;
using Devices = std::map<std::string, std::string>;

// An event without data gives an empty set, the same as one with an empty record. Using a set
// makes the comparison independent of key order.
std::set<std::string> keysOf(const std::shared_ptr<GDRLEvent>& event) {
    std::set<std::string> keys;
    if (event->eventData()) {
        for (const auto& key : event->eventData()->keys()) keys.insert(key);
    }
    return keys;
}

// Notes the numbers of the events it is registered for.
class EventSpy : public CoreEventListener {
public:
    // Numbers are appended in order of arrival and repeats are kept, so an event delivered twice
    // shows as two entries.
    void handle(const std::shared_ptr<GDRLEvent>& event) override { seen.push_back(event->requestType()); }
    std::vector<int> seen;
};

// A sale with card number and expiry date typed in, whose response takes another route than that
// of a chip sale.
std::shared_ptr<CoreSaleKeyed> keyedSale() {
    auto sale = std::make_shared<CoreSaleKeyed>(10.0);
    sale->setCardNumber(std::string("4111111111111111"));
    sale->setExpiryDate(std::string("1230"));
    return sale;
}

// The record a plug-in hands over when its device connects. The host is later told the number
// stored under "device".
std::shared_ptr<platform::Dictionary> deviceRecord(int device) {
    return std::make_shared<platform::Dictionary>(platform::Dictionary{
        {"device", platform::Value(static_cast<std::int64_t>(device))}, {"deviceInfo", platform::Value("info")}});
}

// The terminal wired with settings; the Bluetooth central of a host without
// Bluetooth; the test plug-ins' table when a test asks for it.
class PluginBridgeTest : public GatewayTerminalTest {
protected:
    void SetUp() override {
        GatewayTerminalTest::SetUp();
        // The factory is process-wide. Each central it makes is the unavailable kind, so the tests
        // need no Bluetooth hardware.
        platform::BluetoothCentral::setFactory([](std::weak_ptr<platform::BluetoothCentralDelegate> delegate,
                                                  std::shared_ptr<platform::TaskQueue> queue) {
            // The cast to the base type gives the lambda the pointer type of the general central
            // instead of the concrete one.
            return std::static_pointer_cast<platform::BluetoothCentral>(
                platform::UnavailableBluetoothCentral::make(std::move(delegate), std::move(queue)));
        });
    }
    void TearDown() override {
        GatewayTerminalTest::TearDown();
        // Plug-ins made, their settings for next() and the central factory outlive a single test.
        // They are cleared here, since several tests expect made() to start out empty.
        TestPlugin::reset();
        platform::BluetoothCentral::setFactory({});
    }
    // Settings are part of the wiring because initDevice without them ends in error 15 before any
    // plug-in is looked at. The class table goes in before init.
    void wire(bool withTestPlugins) {
        if (withTestPlugins) PluginManager::installClassTable(TestPlugin::classTable());
        terminal->init(host);
        terminal->setSettings(std::make_shared<CoreSettings>());
    }
    // Device 1 (Tuskin) made, bound and reported connected.
    std::shared_ptr<TestPlugin> connectTuskin() {
        // The first run() makes and binds the plug-in. The second delivers its "connected" report,
        // which the host hears as well, so the host's record is cleared to let a test see just
        // what follows.
        terminal->initDevice(1, 1, std::nullopt);
        run();
        auto plugin = TestPlugin::last();
        // The report goes through the plug-in's own terminal reference, the way a real device
        // would announce itself. When no plug-in was made, null is returned and the caller has to
        // assert on it.
        if (plugin) plugin->terminal()->sendDeviceConnected(deviceRecord(1));
        run();
        host->received.clear();
        return plugin;
    }
    // The one thing the host heard since the last clear.
    void expectHeardOnly(const std::string& operation, int number, const std::string& text = "") {
        // A failing ASSERT leaves this helper, not the calling test; here it protects the access
        // to received[0]. A caller that passes no text thereby demands an empty one.
        ASSERT_EQ(host->operations(), Ops{operation});
        EXPECT_EQ(host->received[0].number, number);
        EXPECT_EQ(host->received[0].text, text);
    }
};

}  // namespace

// Without a plug-in class: no devices, and each entry that needs a plug-in, or settings, reports its error.
TEST_F(PluginBridgeTest, NoPlugin_Entries_ReportTheirErrors) {
    // Calls init directly instead of wire(), because the first case needs a terminal that has no
    // settings yet.
    terminal->init(host);
    EXPECT_EQ(terminal->listSupportedDevices(), Devices{});
    struct Case {
        const char* entry;
        std::function<void()> call;
        const char* operation;
        int number;
    };
    // The order matters: the first case runs without settings, the second sets them, and they stay
    // set for the rest. The same initDevice call thus moves from error 15 to device error 1.
    const std::vector<Case> cases = {
        {"initDevice without settings", [&] { terminal->initDevice(1, 0, std::string("AA:BB")); }, "onError", 15},
        {"initDevice with settings",
         [&] {
             terminal->setSettings(std::make_shared<CoreSettings>());
             terminal->initDevice(1, 0, std::string("AA:BB"));
         },
         "onDeviceError", 1},
        {"listSupportedInputMethods", [&] { EXPECT_EQ(terminal->listSupportedInputMethods(), std::nullopt); },
         "onError", 45},
        {"sendTransactionFinished without a response", [&] { terminal->sendTransactionFinished(nullptr); },
         "onDeviceError", 57},
        {"submitSignature not ready", [&] { terminal->submitSignature(std::make_shared<CoreSignature>()); },
         "onError", 13},
        {"enableDelayedAuth", [&] { terminal->enableDelayedAuth(5.0); }, "onError", 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        host->received.clear();
        c.call();
        run();
        expectHeardOnly(c.operation, c.number);
    }
    // device() reads 1, the number passed to initDevice, although no plug-in was bound.
    EXPECT_EQ(terminal->device(), 1);
    EXPECT_EQ(terminal->getPluginCallBack(), nullptr);
    EXPECT_EQ(terminal->getPluginManager()->supportedDevices(), (std::map<int, std::string>{}));
    EXPECT_TRUE(connector->calls.empty());
}

// A plug-in's "device connected" sets the connected device and reaches the host; "disconnected" clears it.
TEST_F(PluginBridgeTest, SendDeviceConnected_DeviceThree_ConnectedThenCleared) {
    wire(false);
    EXPECT_FALSE(terminal->isConnectedDevice());
    terminal->sendDeviceConnected(deviceRecord(3));
    // The connected state changes inside the call, before run(); the host callback is what waits
    // for the queue. The same holds for the disconnect below.
    EXPECT_TRUE(terminal->isConnectedDevice());
    EXPECT_EQ(terminal->getDevice(), 3);
    run();
    expectHeardOnly("onDeviceConnected", 3);
    host->received.clear();
    terminal->sendDeviceDisconnected(3);
    EXPECT_FALSE(terminal->isConnectedDevice());
    run();
    expectHeardOnly("onDeviceDisconnected", 3);
}

// The test table: the devices there are, a test plug-in listed only outside mode 0; names keep their display names.
TEST_F(PluginBridgeTest, ListSupportedDevices_TestTable_ByModeWithDisplayNames) {
    wire(true);
    // The manager's full list names Vesper whatever the mode. The filtering shows up in the
    // terminal's listSupportedDevices.
    EXPECT_EQ(terminal->getPluginManager()->arrayAllPlugins(), (std::vector<std::string>{"Tuskin", "Vesper", "Dspread"}));
    // Keys are plug-in names and values are display names: "Dspread" is shown as "Pellam BT",
    // while "Tuskin" keeps its own name.
    EXPECT_EQ(terminal->listSupportedDevices(), (Devices{{"Tuskin", "Tuskin"}, {"Dspread", "Pellam BT"}}));
    terminal->setMode(1);
    EXPECT_EQ(terminal->listSupportedDevices(),
              (Devices{{"Tuskin", "Tuskin"}, {"Dspread", "Pellam BT"}, {"Vesper", "Vesper"}}));
    EXPECT_TRUE(PluginManager::checkIfTestplugin("Vesper"));
    EXPECT_TRUE(PluginManager::checkIfAccessoryplugin("Dspread"));
    EXPECT_FALSE(PluginManager::checkIfTestplugin("Powa"));
}

// A class row without a factory does not count as a class.
TEST_F(PluginBridgeTest, IsClass_RowWithoutFactory_Removed) {
    // Static storage keeps the rows valid after installClassTable has returned.
    static const std::array<PluginClass, 2> table{{{"Tuskin", nullptr}, {"Vesper", &TestPlugin::make}}};
    PluginManager::installClassTable(table);
    std::vector<std::string> names{"Tuskin", "Vesper", "Incredist"};
    // The list is edited in place. "Tuskin" goes because its factory is null, "Incredist" because
    // it has no row, and "Vesper" stays.
    PluginManager::isClass(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Vesper"}));
    // The map is keyed by device number, so Vesper appears under 2. It is listed here although the
    // terminal leaves it out in mode 0.
    EXPECT_EQ(PluginManager().supportedDevices(), (std::map<int, std::string>{{2, "Vesper"}}));
}

// Unknown device numbers and connection types, and devices without a class, give device error 1 and no plug-in.
TEST_F(PluginBridgeTest, InitDevice_UnknownDeviceOrConnection_DeviceErrorOne) {
    wire(true);
    struct Case {
        int device;
        int connectionType;
    };
    // The first four pairs vary the device: 9, -1, 4 and 5 have no plug-in in the test table. The
    // last three use devices 1 and 3, which do have one, so the connection type alone causes the
    // error.
    for (const Case c : {Case{9, 1}, Case{-1, 1}, Case{4, 1}, Case{5, 0}, Case{1, 5}, Case{1, -1}, Case{3, 99}}) {
        SCOPED_TRACE(std::to_string(c.device) + "/" + std::to_string(c.connectionType));
        host->received.clear();
        terminal->initDevice(c.device, c.connectionType, std::nullopt);
        run();
        expectHeardOnly("onDeviceError", 1);
    }
    // The refusal comes before anything is made, so no plug-in is left behind half set up.
    EXPECT_TRUE(TestPlugin::made().empty());
    EXPECT_EQ(terminal->getPluginCallBack(), nullptr);
}

// The plug-in's own connection type picks its initialiser; Bluetooth types get a central reporting its state.
TEST_F(PluginBridgeTest, InitDevice_ConnectionTypes_MatchingInitialiser) {
    // The central reports its state through the log, so a capturing destination is the way to see
    // that it did.
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    wire(true);
    struct Case {
        int pluginType;
        const char* form;
        bool central;
    };
    for (const Case c : {Case{0, "initWithAddress", true}, Case{3, "initWithAddressWithConnectionType", true},
                         Case{4, "initWithAddressWithConnectionType", true}, Case{1, "init", false},
                         Case{7, "init", false}}) {
        SCOPED_TRACE(c.pluginType);
        // Each case passes connection type 2 to initDevice and varies the plug-in's own type,
        // which shows that the plug-in's type selects the initialiser.
        TestPlugin::next().connectionType = c.pluginType;
        // Dropping the central gives each case a fresh start. Without this, the one made for type
        // 4 would still be there in the type 1 case, which expects none.
        terminal->getPluginManager()->setBTCentralManager(nullptr);
        // Cleared per case, so that a state line logged for an earlier central can't satisfy the
        // search below.
        capture->clear();
        terminal->initDevice(3, 2, std::string("AA:BB"));
        run();
        auto plugin = TestPlugin::last();
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->calls(), Ops{c.form});
        EXPECT_EQ(terminal->getPluginCallBack(), plugin);
        EXPECT_EQ(terminal->getPluginManager()->currentDevice(), plugin);
        if (c.central) {
            EXPECT_EQ(plugin->address, "AA:BB");
            EXPECT_NE(terminal->getPluginManager()->BTCentralManager(), nullptr);
            const auto lines = capture->lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("CoreBluetooth BLE hardware is unsupported on this platform") != std::string::npos;
            }));
        } else {
            EXPECT_EQ(terminal->getPluginManager()->BTCentralManager(), nullptr);
        }
    }
    platform::Log::removeDestination(capture);
    // made()[1] belongs to the case with plug-in type 3. It was handed 2, the type given to
    // initDevice, and not its own.
    EXPECT_EQ(TestPlugin::made()[1]->initConnectionType, 2);
    // Each new device released the one before it first.
    for (std::size_t i = 0; i + 1 < TestPlugin::made().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TestPlugin::made()[i]->calls().back(), "stop");
    }
    EXPECT_TRUE(host->received.empty());
}

// A test plug-in while the mode is 0 is refused with its message; in debug mode it is made.
TEST_F(PluginBridgeTest, InitDevice_TestPluginModeZero_DebugModeRequired) {
    wire(true);
    terminal->initDevice(2, 1, std::nullopt);
    run();
    // The number is the same 1 that an unknown device gives, so the text is what sets this refusal
    // apart.
    expectHeardOnly("onDeviceError", 1, "Device requires debug mode to be enabled.");
    EXPECT_TRUE(TestPlugin::made().empty());
    host->received.clear();
    terminal->setMode(1);
    terminal->initDevice(2, 1, std::nullopt);
    run();
    EXPECT_TRUE(host->received.empty());
    ASSERT_NE(TestPlugin::last(), nullptr);
    EXPECT_EQ(terminal->getPluginCallBack(), TestPlugin::last());
}

// With a connected device a sale becomes a device request for the plug-in; a refund without card number goes to it unposted.
TEST_F(PluginBridgeTest, ConnectedDevice_SaleAndCardlessRefund_ReachPlugin) {
    wire(true);
    auto plugin = connectTuskin();
    ASSERT_NE(plugin, nullptr);
    auto sale = std::make_shared<CoreSaleEmv>(4.0);
    terminal->processSale(sale);
    // Looked at before run(): the sale is waiting as one event and has not reached the plug-in
    // yet.
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued().back()->requestType(), CoreRequestType::DEVICE_REQUEST);
    EXPECT_EQ(keysOf(queued().back()), (std::set<std::string>{"sale"}));
    auto refund = std::make_shared<CoreUnreferencedRefund>(4.0);
    // An empty card number counts as none, so the refund has to be read from the device.
    refund->setCardNumber(std::string(""));
    terminal->processUnreferencedRefund(refund);
    // The queue still holds just the sale, as the refund was handed to the plug-in directly. That
    // is why the refund call comes before onRequestCard in the list below, although the sale was
    // entered first.
    EXPECT_EQ(queued().size(), 1u);
    run();
    EXPECT_EQ(plugin->calls(), (Ops{"init", "onRequestUnreferencedRefund", "onRequestCard"}));
    EXPECT_EQ(plugin->lastObject, sale);
    // A refund with its card number still goes to the gateway.
    auto keyedRefund = std::make_shared<CoreUnreferencedRefund>(4.0);
    keyedRefund->setCardNumber(std::string("4111111111111111"));
    terminal->processUnreferencedRefund(keyedRefund);
    // run() has emptied the queue, so the one event in it is this refund. It is not run; the check
    // ends at the queue.
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued().back()->requestType(), CoreRequestType::REFUND);
    EXPECT_TRUE(host->received.empty());
}

// With a connected device a chip sale's response (3) reaches the plug-in, not the host; a keyed one's (29) the host.
TEST_F(PluginBridgeTest, ConnectedDevice_SaleResponses_ChipToPluginKeyedToHost) {
    wire(true);
    auto plugin = connectTuskin();
    ASSERT_NE(plugin, nullptr);
    auto chipResponse = std::make_shared<CoreSaleResponse>();
    auto keyedResponse = std::make_shared<CoreSaleResponse>();
    // Answers are used in order, so the chip sale sent first gets chipResponse and the keyed one
    // gets keyedResponse.
    connector->answer("sendSale", platform::Value(chipResponse));
    connector->answer("sendSale", platform::Value(keyedResponse));
    plugin->terminal()->sendSaleOnline(std::make_shared<CoreSaleEmv>(6.0));
    plugin->terminal()->sendSaleOnline(keyedSale());
    run();
    EXPECT_EQ(connector->operations(), (Ops{"sendSale", "sendSale"}));
    // onSaleRetrieved appears once. The keyed response went past the plug-in even though its
    // device is connected.
    EXPECT_EQ(plugin->calls(), (Ops{"init", "onSaleRetrieved"}));
    EXPECT_EQ(plugin->lastObject, chipResponse);
    ASSERT_EQ(host->operations(), Ops{"onSaleResponse"});
    EXPECT_EQ(host->received[0].object, keyedResponse);
}

// The terminal listener forwards a cancel, an error, a reversal result and a print request to the connected plug-in.
TEST_F(PluginBridgeTest, ConnectedDevice_ListenerEvents_ForwardedToPlugin) {
    wire(true);
    // Set before connectTuskin, because next() shapes the plug-in that is made there and not one
    // that already exists.
    TestPlugin::next().answering = {Plugin::Operation::requestPrint};
    auto plugin = connectTuskin();
    ASSERT_NE(plugin, nullptr);
    terminal->printReceipt(platform::Value("receipt"), platform::Value());
    terminal->sendPermissionError(28);
    connector->answer("requestReversal", platform::Value(std::make_shared<CoreResponse>()));
    terminal->processReversal(std::make_shared<CoreReversal>());
    run();
    // The cancel is queued after the first batch has run, so the reversal is already finished when
    // the plug-in is told to cancel.
    terminal->cancelTransaction();
    run();
    EXPECT_EQ(plugin->calls(), (Ops{"init", "requestPrint", "onErrorPerm", "onReversalCompleted", "cancelTransaction"}));
    // The error, the reversal result and the cancel reach the host as well as the plug-in, the
    // cancel as a message. The print request gives the host no callback of its own.
    EXPECT_EQ(host->operations(), (Ops{"onError", "onReversalRetrieved", "onMessage"}));
    // After the device is gone nothing more is forwarded.
    terminal->sendDeviceDisconnected(1);
    terminal->sendPermissionError(28);
    run();
    // The count stays at the five calls listed above, so the second permission error did not reach
    // the plug-in.
    EXPECT_EQ(plugin->calls().size(), 5u);
}

// Input methods: the plug-in's own list when it has one, otherwise all of them in the fixed order.
TEST_F(PluginBridgeTest, ListSupportedInputMethods_BoundPlugin_OwnOrDefault) {
    wire(true);
    terminal->initDevice(1, 1, std::nullopt);
    run();
    // The vectors are compared in order, and the default list has 5 before 4, so sorting it would
    // break this check.
    EXPECT_EQ(terminal->listSupportedInputMethods(), (std::vector<int>{1, 2, 3, 5, 4, 6, 7}));
    TestPlugin::next().answering = {Plugin::Operation::listSupportedInputMethods};
    TestPlugin::next().inputMethods = {3, 1};
    terminal->initDevice(1, 1, std::nullopt);
    run();
    // The plug-in's own list comes back in the plug-in's order, 3 before 1.
    EXPECT_EQ(terminal->listSupportedInputMethods(), (std::vector<int>{3, 1}));
    run();
    EXPECT_TRUE(host->received.empty());
}

// Going offline with a bound plug-in posts 38 once, and the plug-in hears it once; going online posts nothing.
TEST_F(PluginBridgeTest, SetToOffline_BoundPlugin_OfflineEventOnce) {
    wire(true);
    TestPlugin::next().answering = {Plugin::Operation::terminalWasSetToOffline};
    terminal->initDevice(1, 1, std::nullopt);
    run();
    auto spy = std::make_shared<EventSpy>();
    terminal->controller()->addListener(CoreRequestType::TERMINAL_OFFLINE, spy);
    // Only the first call changes the mode to offline and posts. The second finds it offline
    // already, and the third switches back without an event.
    terminal->setToOffline(true);
    terminal->setToOffline(true);
    terminal->setToOffline(false);
    run();
    EXPECT_EQ(spy->seen, std::vector<int>{CoreRequestType::TERMINAL_OFFLINE});
    // The event is worked off after all three calls, so the plug-in hears of going offline
    // although the mode has already been switched back.
    EXPECT_EQ(TestPlugin::last()->calls(), (Ops{"init", "terminalWasSetToOffline"}));
    EXPECT_FALSE(terminal->getOfflineMode());
}

// Delayed authorisation: error 46 where the plug-in lacks the operation or refuses; otherwise it reaches the plug-in.
TEST_F(PluginBridgeTest, DelayedAuth_PluginAnswers_ErrorsOrCalls) {
    wire(true);
    terminal->initDevice(1, 1, std::nullopt);
    run();
    auto delayedSale = std::make_shared<CoreSale>(9.0);
    delayedSale->setIsDelayedAuthEnabled(true);
    struct Case {
        const char* entry;
        std::function<void()> call;
    };
    // The plug-in bound here was made without naming any operation it answers. Each entry
    // therefore ends in 46, whereas enableDelayedAuth with no plug-in at all gives 45.
    for (const Case& c : {Case{"submitAmount", [&] { terminal->submitAmount(delayedSale); }},
                          Case{"getDelayedAuthInitialAmount",
                               [&] { EXPECT_EQ(terminal->getDelayedAuthInitialAmount(), std::nullopt); }},
                          Case{"enableDelayedAuth", [&] { terminal->enableDelayedAuth(2.0); }},
                          Case{"disableDelayedAuth", [&] { terminal->disableDelayedAuth(); }}}) {
        SCOPED_TRACE(c.entry);
        host->received.clear();
        c.call();
        run();
        expectHeardOnly("onError", 46);
    }
    EXPECT_FALSE(terminal->isDelayedAuthEnabled());

    using Op = Plugin::Operation;
    // These options apply to the plug-in made by the next initDevice, which replaces the one bound
    // above. disableDelayedAuth is left out of the list and still gets called.
    TestPlugin::next().answering = {Op::submitAmount, Op::isDelayedAuthEnabled, Op::getDelayedAuthInitialAmount,
                                    Op::enableDelayedAuth};
    TestPlugin::next().delayedAuth = true;
    TestPlugin::next().initialAmount = 12.5;
    terminal->initDevice(1, 1, std::nullopt);
    run();
    auto plugin = TestPlugin::last();
    host->received.clear();
    EXPECT_TRUE(terminal->isDelayedAuthEnabled());
    EXPECT_EQ(terminal->getDelayedAuthInitialAmount(), 12.5);
    terminal->submitAmount(delayedSale);
    terminal->submitAmount(std::make_shared<CoreSale>(9.0));  // the sale itself is not delayed
    terminal->enableDelayedAuth(3.0);                         // the plug-in refuses
    terminal->disableDelayedAuth();                           // its answer does not matter
    run();
    // submitAmount is listed once: the plain sale was stopped before it reached the plug-in.
    EXPECT_EQ(plugin->calls(), (Ops{"init", "submitAmount", "enableDelayedAuth", "disableDelayedAuth"}));
    EXPECT_EQ(plugin->enabledAmount, std::nullopt);
    // One error is for the sale that is not delayed, the other for the refused enableDelayedAuth.
    // Disabling adds none.
    EXPECT_EQ(host->operations(), (Ops{"onError", "onError"}));
}

// Entries that reach the bound plug-in, and release: the plug-in stops and is unbound.
TEST_F(PluginBridgeTest, PluginEntries_BoundPlugin_ReachItThenRelease) {
    wire(true);
    terminal->initDevice(1, 1, std::nullopt);
    run();
    auto plugin = TestPlugin::last();
    auto signature = std::make_shared<CoreSignature>();
    // A stroke from (10, 10) to (20, 20) makes the signature ready; one without a stroke is turned
    // away with error 13.
    signature->startTouch(10, 10);
    signature->moveTouch(20, 20);
    signature->upTouch();
    terminal->submitSignature(signature);
    terminal->submitApplication(2);
    terminal->selectBTDevice(1);
    terminal->getDeviceInfo();
    // Releasing comes last, since it stops the plug-in and unbinds it, and later entries would no
    // longer find it.
    terminal->disconnectDevice();
    EXPECT_EQ(terminal->getPluginCallBack(), nullptr);
    // Checked before run(), which shows that these entries call the plug-in directly instead of
    // going through the queue.
    EXPECT_EQ(plugin->calls(), (Ops{"init", "onSignatureCompleted", "onSelectApplicationCompleted",
                                    "onSelectBluetoothCompleted", "deviceInfo", "stop"}));
    run();
    EXPECT_TRUE(host->received.empty());
}

// Each back-channel report posts its event number with its keys.
TEST_F(PluginBridgeTest, BackChannel_EachReport_PostsNumberAndKeys) {
    // No test plug-ins are needed: the reports are called on the terminal itself, and the events
    // are inspected in the queue without being run.
    wire(false);
    // With a signature collection set, the sale takes another route: sendSignatureRequired posts
    // event 1 with the terminal, instead of 8 with the sale alone.
    auto withCollection = std::make_shared<CoreSale>(1.0);
    withCollection->setSignatureCollection(1);
    struct Case {
        const char* entry;
        std::function<void()> call;
        int number;
        std::set<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"sendSignatureRequired", [&] { terminal->sendSignatureRequired(std::make_shared<CoreSale>(1.0)); }, 8,
         {"sale"}},
        {"sendSignatureRequired with collection", [&] { terminal->sendSignatureRequired(withCollection); }, 1,
         {"sale", "coreTerminal"}},
        {"sendSelectApplicationRequired",
         [&] { terminal->sendSelectApplicationRequired(platform::Value(platform::Array{})); }, 25, {"applications"}},
        {"sendSelectBluetoothRequired",
         [&] { terminal->sendSelectBluetoothRequired(platform::Value(platform::Array{})); }, 26, {"devices"}},
        {"sendTransactionFinished",
         [&] { terminal->sendTransactionFinished(std::make_shared<CoreSaleResponse>()); }, 29, {"response"}},
        {"sendUpdateRequest",
         [&] {
             // The caller's keys, including the unknown "extra", stay in the posted record;
             // "coreUpdate" and "coreTerminal" are added to them.
             terminal->sendUpdateRequest(std::make_shared<platform::Dictionary>(
                 platform::Dictionary{{"uniqueRef", platform::Value("U-1")}, {"extra", platform::Value(1)}}));
         },
         17, {"uniqueRef", "extra", "coreUpdate", "coreTerminal"}},
        {"onCompleteReadSecureCard",
         [&] { terminal->onCompleteReadSecureCard(std::make_shared<CoreSecureCard>()); }, 2,
         {"coreSecureCard", "coreTerminal", "operation"}},
        {"sendDeviceInfo", [&] { terminal->sendDeviceInfo(platform::Value("info")); }, 33,
         {"deviceInfo", "coreTerminal"}},
        {"sendUserMessages", [&] { terminal->sendUserMessages(4); }, 7, {"message"}},
        {"sendConnectionError", [&] { terminal->sendConnectionError(); }, 28, {"connection"}},
        {"sendDeviceError", [&] { terminal->sendDeviceError(3); }, 24, {"error"}},
        {"sendPermissionError", [&] { terminal->sendPermissionError(3); }, 10, {"error"}},
        {"sendOnRequestAmount", [&] { terminal->sendOnRequestAmount(std::make_shared<CoreSale>(1.0)); }, 35,
         {"coreSale"}},
        {"sendUnreferencedRefundByPlugin",
         [&] { terminal->sendUnreferencedRefundByPlugin(std::make_shared<CoreUnreferencedRefund>(1.0)); }, 5,
         {"refund", "coreTerminal", "unreferenced"}},
        {"printReceipt", [&] { terminal->printReceipt(platform::Value("r"), platform::Value("b")); }, 32,
         {"receipt", "bitmap"}},
    };
    terminal->retrieveSecureCard(std::string("m-1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The size is taken anew for each case because nothing is run in between, so the queue
        // keeps growing.
        const auto before = queued().size();
        c.call();
        auto queue = queued();
        ASSERT_EQ(queue.size(), before + 1);
        EXPECT_EQ(queue.back()->requestType(), c.number);
        EXPECT_EQ(keysOf(queue.back()), c.keys);
    }
    auto queue = queued();
    // Returns the first event with that number and dereferences the result unchecked, so it may be
    // asked just for numbers that the cases have queued.
    auto find = [&](int number) {
        return *std::find_if(queue.begin(), queue.end(), [&](const auto& e) { return e->requestType() == number; });
    };
    // A missing object, or one of another type, turns into null here and is caught by the
    // assertion that follows.
    auto update = find(17)->eventData()->object<CoreUpdate>("coreUpdate").valueOr(nullptr);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->uniqueRef(), "U-1");
    // The record held no email or mobile; in the update they become empty strings.
    EXPECT_EQ(update->email(), "");
    EXPECT_EQ(update->mobile(), "");
    EXPECT_EQ(find(2)->eventData()->textOr("operation"), "get");
    // A missing key would read as 0 and fail, so this also proves that "connection" holds a
    // number.
    EXPECT_EQ(find(28)->eventData()->signedInteger("connection").valueOr(0), 16);
}
