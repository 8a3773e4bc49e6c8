// The Bluetooth LE link of the channel layer on the BlueZ backend, against
// the BlueZ mock on a private bus, in real time with bounded waits. The mock
// plays the reader: Connect resolves its services, and the start-up command
// written to FFA2 is answered on FFA1 with the simulated reader's start-up
// answer. Each test's body runs in a fresh process: the link's discovery is
// made once per process and keeps the serial queue it made on the scheduler
// current at its first use, which in this binary is an earlier test's virtual
// scheduler, never run here.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BTv4ScanAndConnectionDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelControllerDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"
#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Simulators/SimulatedReaderCodec.h"
#include "support/BlueZMockBus.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using simulators::SimulatedReaderCodec;
using Keys = trovix::CH3_ReceivedFrameDictionary;

// The app above the channel layer: it sends the start-up command once the link is up and keeps
// what comes back. Called on several threads, so everything it keeps is guarded.
class StartUpApp : public trovix::CH3_GenericChannelControllerDelegate,
                   public trovix::CH3_BTv4ScanAndConnectionDelegate {
public:
    std::shared_ptr<trovix::CH3_GenericChannelController> channel;

    static const platform::NamedTaskTable<StartUpApp>& namedTasks() {
        static const platform::NamedTaskTable<StartUpApp> table{
            {"sendCommandInCurrentCommChannel", &StartUpApp::sendCommandInCurrentCommChannel},
        };
        return table;
    }
    void sendCommandInCurrentCommChannel(const Value& command) { channel->sendBTv4Data(*command.ifDictionary()); }

    void onEvent(int) override {}
    void onAudioStateChange(int) override {}
    void onDataReceived(const Dictionary& dict) override {
        std::lock_guard lock(mutex);
        if (dict.boolean(Keys::SwitchAPI_isBT0x66StartUpResponse).valueOr(false)) startUpAnswered = true;
    }
    void onBTv4DidUpdateState(int s) override {
        std::lock_guard lock(mutex);
        state = s;
    }
    // The reader family's list refresh.
    void onBTv4DeviceListRefreshWithDict(const Dictionary& dict) override {
        const auto list = dict.array("foundPeripherals").valueOr({});
        std::lock_guard lock(mutex);
        if (!found && !list.empty()) found = list.front().objectAs<platform::BluetoothPeripheral>();
    }
    void onBTv4DeviceConnected() override {
        {
            std::lock_guard lock(mutex);
            connected = true;
        }
        channel->addToThread(*this, "sendAndDecodeThread", "sendCommandInCurrentCommChannel",
                             Value(Dictionary{{"apiCommandID", "55"},
                                              {"apiCommandData",
                                               platform::bytesFromHex(SimulatedReaderCodec::kStartUpCommandHex)}}));
    }

    void onBTv4Error(int code, const std::string&) override {
        std::lock_guard lock(mutex);
        errors.push_back(code);
    }

    template <typename F>
    bool waitFor(F condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        // Run from the main thread: the main queue's tasks run while it waits.
        return platform::Scheduler::current()->waitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return condition(*this);
            },
            bound);
    }

    std::mutex mutex;
    int state = -1;
    std::shared_ptr<platform::BluetoothPeripheral> found;
    bool connected = false;
    bool startUpAnswered = false;
    std::vector<int> errors;
};

}  // namespace

// The link scans the mocked reader, connects it, finds FFA0's characteristics, and the start-up command
// written to FFA2 is answered by a notification that reaches the channel controller's delegate.
TEST(CH3_BT4_BlueZLink, ScanConnectStartUp_AnswerReachesDelegate) {
    const auto missing = testsupport::BlueZMockBus::missingTools();
    if (!missing.empty()) GTEST_SKIP() << "BlueZ mock tests need " << missing;
    testsupport::runInFreshProcess([] {
        testsupport::BlueZMockBus mock;
        std::string error;
        ASSERT_TRUE(mock.start(error)) << error;
        const std::string reader = "/org/bluez/hci0/dev_11_22_33_44_55_66";
        const std::string service = reader + "/service0010";
        mock.run(
            "bluez.AddAdapter('hci0', 'host')\n"
            "dev = bluez.AddDevice('hci0', '11:22:33:44:55:66', 'Reader')\n"
            "mock(dev).AddMethod('org.bluez.Device1', 'Connect', '', '', "
            "\"self.UpdateProperties('org.bluez.Device1', {'Connected': dbus.Boolean(True), 'ServicesResolved': dbus.Boolean(True)})\")\n"
            "svc = '" + service + "'\n"
            "add(svc, 'org.bluez.GattService1', {'UUID': uuid('ffa0'), 'Device': dbus.ObjectPath(dev), 'Primary': True})\n"
            "answer = (\"if bytes(args[0]) == bytes.fromhex('" + SimulatedReaderCodec::kStartUpCommandHex + "'): "
            "objects['" + service + "/char0015'].EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', "
            "'sa{sv}as', ['org.bluez.GattCharacteristic1', {'Value': dbus.Array(bytes.fromhex('" +
            SimulatedReaderCodec::kStartUpAnswerHex + "'), signature='y', variant_level=1)}, dbus.Array([], signature='s')])\")\n"
            "for handle, short, flags, write in [('0011', 'ffa2', ['write'], answer), "
            "('0013', 'ffa3', ['write-without-response'], ''), ('0015', 'ffa1', ['notify'], '')]:\n"
            "    add(svc + '/char' + handle, 'org.bluez.GattCharacteristic1', {'UUID': uuid(short), "
            "'Service': dbus.ObjectPath(svc), 'Flags': dbus.Array(flags, signature='s'), "
            "'Value': dbus.Array([], signature='y')}, "
            "[('WriteValue', 'aya{sv}', '', write), ('StartNotify', '', '', ''), ('StopNotify', '', '', '')])\n"
            "mock(dev).UpdateProperties('org.bluez.Device1', {'UUIDs': dbus.Array([uuid('ffa0')], signature='s'), "
            "'RSSI': dbus.Int16(-50)})");

        platform::BluetoothCentral::setFactory({});
        auto app = std::make_shared<StartUpApp>();
        auto controller = trovix::CH3_GenericChannelController::sharedController();
        app->channel = controller;
        controller->setDelegate(app);
        controller->setBTv4ScanAndConnectionDelegate(app);
        controller->setDRProjectCode(13);
        trovix::CH3_BT4_GenericBTv4Controller::sharedInstance();
        // A retrieval makes the link take a central of the backend installed now, on this bus.
        controller->retrievePeripheralsWithUUID("00000000-0000-4000-8000-000000000001");
        ASSERT_TRUE(app->waitFor([](StartUpApp& a) { return a.state == 5; }));

        controller->scanBTv4Devices({""}, 60, 0, 1.0f);
        // The scan started: a new advertisement of the reader is reported.
        mock.run("wait_until(lambda: props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Discovering'))\n"
                 "mock('" + reader + "').UpdateProperties('org.bluez.Device1', {'RSSI': dbus.Int16(-48)})");
        ASSERT_TRUE(app->waitFor([](StartUpApp& a) { return a.found != nullptr; }));
        controller->stopScanBTv4();
        std::shared_ptr<platform::BluetoothPeripheral> found;
        {
            std::lock_guard lock(app->mutex);
            found = app->found;
        }
        controller->connectBTv4(Value(found), 10, 5);
        ASSERT_TRUE(app->waitFor([](StartUpApp& a) { return a.connected; }));
        ASSERT_TRUE(app->waitFor([](StartUpApp& a) { return a.startUpAnswered; }));
        EXPECT_EQ(mock.run("for _, args in mock('" + service + "/char0011').GetMethodCalls('WriteValue'): "
                           "print(bytes(args[0]).hex().upper(), str(args[1]['type']))"),
                  std::string(SimulatedReaderCodec::kStartUpCommandHex) + " request\n");
        EXPECT_EQ(mock.run("print(len(mock('" + service + "/char0015').GetMethodCalls('StartNotify')))"), "1\n");
        controller->disconnectBT4_CH();
    });
}

// A saved identifier whose reader BlueZ no longer holds and that is not around: the connect looks
// for it and ends once, with error 2, at the connect timer; the discovery it ran stops.
TEST(CH3_BT4_BlueZLink, ConnectByIdentifier_NoReader_Error2OnceAtConnectTimer) {
    const auto missing = testsupport::BlueZMockBus::missingTools();
    if (!missing.empty()) GTEST_SKIP() << "BlueZ mock tests need " << missing;
    testsupport::runInFreshProcess([] {
        testsupport::BlueZMockBus mock;
        std::string error;
        ASSERT_TRUE(mock.start(error)) << error;
        mock.run("bluez.AddAdapter('hci0', 'host')");

        platform::BluetoothCentral::setFactory({});
        auto app = std::make_shared<StartUpApp>();
        auto controller = trovix::CH3_GenericChannelController::sharedController();
        app->channel = controller;
        controller->setDelegate(app);
        controller->setBTv4ScanAndConnectionDelegate(app);
        controller->setDRProjectCode(13);
        trovix::CH3_BT4_GenericBTv4Controller::sharedInstance();
        const std::string identifier = "6B1F520E-3C47-4D2A-9E61-0C8D4415A793";
        // A retrieval makes the link take a central of the backend installed now, on this bus.
        controller->retrievePeripheralsWithUUID(identifier);
        ASSERT_TRUE(app->waitFor([](StartUpApp& a) { return a.state == 5; }));

        const auto found = controller->retrievePeripheralsWithUUID(identifier);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 1u);
        const auto started = std::chrono::steady_clock::now();
        controller->connectBTv4(Value(found->front()), 1, 5);
        mock.run("wait_until(lambda: props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Discovering'))");
        ASSERT_TRUE(app->waitFor([](StartUpApp& a) { return !a.errors.empty(); }));
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
        mock.run("wait_until(lambda: not props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Discovering'))");
        // Nothing more comes for a while after.
        EXPECT_FALSE(app->waitFor([](StartUpApp& a) { return a.errors.size() > 1; }, std::chrono::milliseconds(500)));
        std::lock_guard lock(app->mutex);
        EXPECT_EQ(app->errors, std::vector<int>{2});
        EXPECT_FALSE(app->connected);
    });
}
