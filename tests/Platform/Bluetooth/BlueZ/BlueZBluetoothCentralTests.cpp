#include "tests/Platform/Bluetooth/BlueZ/BlueZTestSupport.h"

#include "Platform/Bluetooth/UnavailableBluetoothCentral.h"

#include <atomic>
#include <cstdlib>

namespace bluez_test {

using namespace platform;
using Events = std::vector<std::string>;

// ---------------------------------------------------------------- adapter state

// BlueZ without an adapter: the one first state is 2.
TEST_F(BlueZTest, State_NoAdapter_Unsupported) {
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 2"));
    EXPECT_EQ(central->state(), BluetoothCentralState::Unsupported);
    EXPECT_FALSE(recorder->offQueue());
}

// A powered adapter gives 5, once.
TEST_F(BlueZTest, State_AdapterPowered_PoweredOnOnce) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    // A second central's first state proves the bus has moved on meanwhile.
    auto other = std::make_shared<Recorder>();
    auto second = makeCentral(other);
    ASSERT_TRUE(other->waitFor("state 5"));
    EXPECT_EQ(recorder->events(), Events{"state 5"});
    EXPECT_FALSE(recorder->offQueue());
}

// Powered off gives 4, powered on again 5.
TEST_F(BlueZTest, State_PoweredOffThenOn_Reports4Then5) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    mock.run("mock('/org/bluez/hci0').UpdateProperties('org.bluez.Adapter1', {'Powered': False})");
    ASSERT_TRUE(recorder->waitFor("state 4"));
    mock.run("mock('/org/bluez/hci0').UpdateProperties('org.bluez.Adapter1', {'Powered': True})");
    ASSERT_TRUE(recorder->waitUntil([](const Events& e) { return e.size() == 3; }));
    EXPECT_EQ(recorder->events(), (Events{"state 5", "state 4", "state 5"}));
}

// The adapter in use vanishes: 1, then 2; it comes back: 5, and a scan finds the reader on it.
TEST_F(BlueZTest, State_AdapterRemovedAndAddedAgain_Reports1Then2Then5AndScans) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    mock.run("bluez.RemoveAdapter('hci0')");
    ASSERT_TRUE(recorder->waitFor("state 2"));
    addAdapter();
    ASSERT_TRUE(recorder->waitUntil([](const Events& e) { return e.size() == 4; }));
    EXPECT_EQ(recorder->events(), (Events{"state 5", "state 1", "state 2", "state 5"}));
    expectScanFindsReader(*central, *recorder);
}

// BlueZ leaves the bus and restarts: 1, 2, then 5 once it lists an adapter again.
TEST_F(BlueZTest, State_BlueZRestarts_Reports1Then2Then5) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    mock.stopMock();
    ASSERT_TRUE(recorder->waitFor("state 2"));
    std::string error;
    ASSERT_TRUE(mock.startMock(error)) << error;
    addAdapter();
    // The first "state 5" is already there: wait for the fourth event itself.
    ASSERT_TRUE(recorder->waitUntil([](const Events& e) { return e.size() == 4; }));
    EXPECT_EQ(recorder->events(), (Events{"state 5", "state 1", "state 2", "state 5"}));
}

// Without an installed factory make picks BlueZ on a bus where BlueZ has not started yet (as
// Debian starts bluetoothd only once there is an adapter): 2, then 5 once BlueZ and an adapter
// appear, and a scan finds the reader.
TEST_F(BlueZTest, Make_BlueZStartsAfterCentral_UnsupportedThenPoweredOnAndScans) {
    BluetoothCentral::setFactory({});
    mock.stopMock();
    auto made = BluetoothCentral::make(recorder, recorder->queue);
    ASSERT_TRUE(std::dynamic_pointer_cast<BlueZBluetoothCentral>(made));
    ASSERT_TRUE(recorder->waitFor("state 2"));
    std::string error;
    ASSERT_TRUE(mock.startMock(error)) << error;
    addAdapter();
    ASSERT_TRUE(recorder->waitFor("state 5"));
    EXPECT_EQ(recorder->events(), (Events{"state 2", "state 5"}));
    expectScanFindsReader(*made, *recorder);
    EXPECT_FALSE(recorder->offQueue());
}

// Without a system bus make answers the unavailable backend.
TEST_F(BlueZTest, Make_NoSystemBus_Unavailable) {
    BluetoothCentral::setFactory({});
    mock.environment().set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    auto made = BluetoothCentral::make(recorder, recorder->queue);
    EXPECT_TRUE(std::dynamic_pointer_cast<UnavailableBluetoothCentral>(made));
}

// A named adapter, by name or by address, is the one used: 2 while only another exists, 5 once it
// appears, and scans run on it alone.
TEST_F(BlueZTest, Adapter_Named_OnlyThatOneUsed) {
    addAdapter();
    BlueZBluetoothCentral::setAdapter("hci1");
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 2"));
    mock.run("bluez.AddAdapter('hci1', 'second')");
    ASSERT_TRUE(recorder->waitFor("state 5"));
    const std::string address =
        mock.run("print(props('/org/bluez/hci1').Get('org.bluez.Adapter1', 'Address').lower())").substr(0, 17);
    BlueZBluetoothCentral::setAdapter(address);
    auto other = std::make_shared<Recorder>();
    auto byAddress = makeCentral(other);
    ASSERT_TRUE(other->waitFor("state 5"));
    for (auto* c : {central.get(), byAddress.get()}) {
        c->scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, false);
        c->stopScan();
    }
    EXPECT_EQ(mock.run("wait_until(lambda: len(mock('/org/bluez/hci1').GetMethodCalls('StopDiscovery')) == 2)\n"
                       "print(len(mock('/org/bluez/hci0').GetMethodCalls('StartDiscovery')))"),
              "0\n");
}

// ---------------------------------------------------------------- scanning

// An FFA0 reader is reported with FFA0, its name and RSSI, once per scan; an FFE0-only device is not; the filter reaches BlueZ.
TEST_F(BlueZTest, Scan_WithoutDuplicates_ReportsMatchingDevicesOnce) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    central->scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, false);
    EXPECT_TRUE(central->isScanning());
    const auto filter = mock.run(
        "a = mock('/org/bluez/hci0')\n"
        "wait_until(lambda: a.GetMethodCalls('StartDiscovery'))\n"
        "f = a.GetMethodCalls('SetDiscoveryFilter')[-1][1][0]\n"
        "print(sorted(str(u) for u in f['UUIDs']), str(f['Transport']), bool(f['DuplicateData']))");
    EXPECT_EQ(filter, "['0000ffa0-0000-1000-8000-00805f9b34fb'] le False\n");
    mock.run(
        "p = bluez.AddDevice('hci0', 'AA:AA:AA:AA:AA:AA', 'Other')\n"
        "mock(p).UpdateProperties('org.bluez.Device1', {'UUIDs': dbus.Array([uuid('ffe0')], signature='s')})");
    addReader(-50);
    ASSERT_TRUE(recorder->waitFor("discover Reader FFA0 -50"));
    // A second advertisement of the reader, then a new reader whose report marks the end.
    mock.run(
        "mock('" + std::string(kReader) + "').UpdateProperties('org.bluez.Device1', {'RSSI': dbus.Int16(-40)})\n"
        "p = bluez.AddDevice('hci0', 'BB:BB:BB:BB:BB:BB', 'Second')\n"
        "mock(p).UpdateProperties('org.bluez.Device1', {'UUIDs': dbus.Array([uuid('ffa0')], signature='s')})");
    ASSERT_TRUE(recorder->waitFor("discover Second FFA0 -79"));
    EXPECT_EQ(recorder->events(), (Events{"state 5", "discover Reader FFA0 -50", "discover Second FFA0 -79"}));
    EXPECT_FALSE(recorder->offQueue());
}

// With duplicates every RSSI change is a report, and BlueZ is asked for duplicate data.
TEST_F(BlueZTest, Scan_WithDuplicates_ReportsEveryRSSIChange) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    central->scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, true);
    EXPECT_EQ(mock.run("a = mock('/org/bluez/hci0')\n"
                       "wait_until(lambda: a.GetMethodCalls('StartDiscovery'))\n"
                       "print(bool(a.GetMethodCalls('SetDiscoveryFilter')[-1][1][0]['DuplicateData']))"),
              "True\n");
    addReader(-50);
    ASSERT_TRUE(recorder->waitFor("discover Reader FFA0 -50"));
    mock.run("mock('" + std::string(kReader) + "').UpdateProperties('org.bluez.Device1', {'RSSI': dbus.Int16(-40)})");
    EXPECT_TRUE(recorder->waitFor("discover Reader FFA0 -40"));
}

// stopScan ends BlueZ's discovery.
TEST_F(BlueZTest, StopScan_Scanning_EndsDiscovery) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    central->scanForPeripheralsWithServices({}, false);
    mock.run("wait_until(lambda: props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Discovering'))");
    central->stopScan();
    EXPECT_FALSE(central->isScanning());
    EXPECT_EQ(mock.run("wait_until(lambda: not props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Discovering'))\n"
                       "print('stopped')"),
              "stopped\n");
}

// A scan while the adapter is off does nothing.
TEST_F(BlueZTest, Scan_PoweredOff_DoesNothing) {
    addAdapter();
    mock.run("mock('/org/bluez/hci0').UpdateProperties('org.bluez.Adapter1', {'Powered': False})");
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 4"));
    central->scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, false);
    EXPECT_FALSE(central->isScanning());
    EXPECT_EQ(mock.run("print(len(mock('/org/bluez/hci0').GetMethodCalls('StartDiscovery')))"), "0\n");
}

// ---------------------------------------------------------------- identifiers

// The same device has the same identifier for a new central, which finds it by it; an identifier
// BlueZ does not hold answers a peripheral without a device, the same object each time; junk answers none.
TEST_F(BlueZTest, Retrieve_NewCentral_SameIdentifierFindsDevice) {
    auto reader = connectReader();
    ASSERT_TRUE(reader);
    const std::string identifier = reader->identifier();
    EXPECT_EQ(identifier.size(), 36u);
    EXPECT_EQ(identifier, BlueZBluetoothCentral::identifierFor(
                              mock.run("print(props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Address'))")
                                  .substr(0, 17),
                              kReaderAddress));
    central.reset();
    auto other = std::make_shared<Recorder>();
    auto second = makeCentral(other);
    ASSERT_TRUE(other->waitFor("state 5"));
    const auto found = second->retrievePeripheralsWithIdentifiers({identifier});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->identifier(), identifier);
    EXPECT_EQ(found[0]->name(), std::optional<std::string>("Reader"));
    const std::string unknown = "00000000-0000-4000-8000-000000000001";
    const auto absent = second->retrievePeripheralsWithIdentifiers({unknown});
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_EQ(absent[0]->identifier(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(absent[0]->name(), std::nullopt);
    EXPECT_EQ(absent[0]->state(), BluetoothPeripheralState::Disconnected);
    EXPECT_EQ(second->retrievePeripheralsWithIdentifiers({"00000000-0000-4000-8000-000000000001"}).at(0), absent[0]);
    EXPECT_TRUE(second->retrievePeripheralsWithIdentifiers({"not an identifier"}).empty());
}

// BlueZ drops the unbonded reader once discovery has stopped; a connect by its saved identifier
// looks for it and connects it when it shows up: on the same central with the filter of its last
// scan, the same object; on a new central (as after a restart) scanning every LE device. The
// discovery stops once the reader is found.
TEST_F(BlueZTest, ConnectByIdentifier_DeviceDropped_FoundAgainAndConnected) {
    addAdapter();
    mock.run("bluez.SetTemporaryTimeout('hci0', 100)");
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    expectScanFindsReader(*central, *recorder);
    auto first = recorder->lastPeripheral();
    ASSERT_TRUE(first);
    const std::string identifier = first->identifier();
    const std::string gone = "wait_until(lambda: '" + std::string(kReader) + "' not in mockobject_paths())";
    mock.run(gone);
    const std::string filter = "f = mock('/org/bluez/hci0').GetMethodCalls('SetDiscoveryFilter')[-1][1][0]\n"
                               "print([str(u) for u in f['UUIDs']], str(f['Transport']))";

    struct Case {
        const char* name;
        bool newCentral;
        const char* filter;
    };
    for (const Case& c : {Case{"same central", false, "['0000ffa0-0000-1000-8000-00805f9b34fb'] le\n"},
                          Case{"new central", true, "[] le\n"}}) {
        SCOPED_TRACE(c.name);
        auto r = recorder;
        if (c.newCentral) {
            central.reset();
            r = std::make_shared<Recorder>();
            central = makeCentral(r);
            ASSERT_TRUE(r->waitFor("state 5"));
        }
        const auto found = central->retrievePeripheralsWithIdentifiers({identifier});
        ASSERT_EQ(found.size(), 1u);
        if (!c.newCentral) {
            EXPECT_EQ(found[0], first);
        }
        central->connectPeripheral(found[0]);
        waitDiscovering(true);
        EXPECT_EQ(mock.run(filter), c.filter);
        addReader();
        ASSERT_TRUE(r->waitFor("connect"));
        EXPECT_EQ(r->lastPeripheral(), found[0]);
        EXPECT_EQ(found[0]->state(), BluetoothPeripheralState::Connected);
        EXPECT_EQ(found[0]->identifier(), identifier);
        waitDiscovering(false);
        central->cancelPeripheralConnection(found[0]);
        ASSERT_TRUE(r->waitFor("disconnect none"));
        // BlueZ forgets it after the time-out (it may have done so already) or on a restart.
        mock.run("if '" + std::string(kReader) + "' in mockobject_paths(): "
                 "dbus.Interface(obj('/org/bluez/hci0'), 'org.bluez.Adapter1').RemoveDevice('" + kReader + "')\n" +
                 gone);
    }
}

// With no reader around the search goes on until cancelled; the cancel ends it once, without error,
// and the discovery stops.
TEST_F(BlueZTest, ConnectByIdentifier_NoReader_CancelEndsSearchOnce) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    auto absent = central->retrievePeripheralsWithIdentifiers({"00000000-0000-4000-8000-000000000001"}).at(0);
    central->connectPeripheral(absent);
    waitDiscovering(true);
    EXPECT_EQ(absent->state(), BluetoothPeripheralState::Connecting);
    central->cancelPeripheralConnection(absent);
    ASSERT_TRUE(recorder->waitFor("disconnect none"));
    waitDiscovering(false);
    EXPECT_EQ(recorder->events(), (Events{"state 5", "disconnect none"}));
    EXPECT_EQ(absent->state(), BluetoothPeripheralState::Disconnected);
}

// ---------------------------------------------------------------- connections

// A connected reader is connected, and found among the connected peripherals with FFA0.
TEST_F(BlueZTest, Connect_Accepted_ConnectedAndRetrievableByService) {
    auto reader = connectReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->state(), BluetoothPeripheralState::Connected);
    const auto connected = central->retrieveConnectedPeripheralsWithServices({BluetoothUUID("FFA0")});
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0], reader);
    EXPECT_TRUE(central->retrieveConnectedPeripheralsWithServices({BluetoothUUID("FFE0")}).empty());
    EXPECT_FALSE(recorder->offQueue());
}

// A Connect error gives the fail event with BlueZ's error.
TEST_F(BlueZTest, Connect_Refused_FailsWithTheError) {
    addAdapter();
    addReader();
    mock.run("mock('" + std::string(kReader) +
             "').AddMethod('org.bluez.Device1', 'Connect', '', '', "
             "'raise dbus.exceptions.DBusException(\"no\", name=\"org.bluez.Error.Failed\")')");
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    auto found = central->retrieveConnectedPeripheralsWithServices({});
    EXPECT_TRUE(found.empty());
    central->scanForPeripheralsWithServices({}, false);
    mock.run("mock('" + std::string(kReader) + "').UpdateProperties('org.bluez.Device1', {'RSSI': dbus.Int16(-45)})");
    ASSERT_TRUE(recorder->waitFor("discover Reader FFA0 -45"));
    auto reader = recorder->lastPeripheral();
    central->connectPeripheral(reader);
    ASSERT_TRUE(recorder->waitFor("fail*"));
    EXPECT_EQ(recorder->events().back(), "fail 10 org.bluez.Error.Failed");
    EXPECT_EQ(reader->state(), BluetoothPeripheralState::Disconnected);
}

// A cancel while Connect is pending gives a disconnect without error, and
// neither a connect nor a fail event for the aborted Connect. The mock holds
// Connect for a minute, so the cancel always lands while it is pending.
TEST_F(BlueZTest, Cancel_DuringConnect_DisconnectsWithoutError) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    central->scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, false);
    addReader();
    ASSERT_TRUE(recorder->waitFor("discover Reader FFA0 -50"));
    mock.run("bluez.SetConnectDelay('" + std::string(kReader) + "', 60000)");
    auto reader = recorder->lastPeripheral();
    central->connectPeripheral(reader);
    central->cancelPeripheralConnection(reader);
    // The aborted Connect's error reply comes before the Disconnect's, so it
    // has been dropped by the time the disconnect is reported.
    ASSERT_TRUE(recorder->waitFor("disconnect*"));
    EXPECT_EQ(recorder->count("disconnect none"), 1u);
    EXPECT_EQ(recorder->count("connect"), 0u);
    for (const auto& e : recorder->events()) EXPECT_NE(e.rfind("fail", 0), 0u) << e;
    EXPECT_EQ(reader->state(), BluetoothPeripheralState::Disconnected);
    EXPECT_EQ(mock.run("m = mock('" + std::string(kReader) +
                       "')\n"
                       "print(len(m.GetMethodCalls('Connect')), len(m.GetMethodCalls('Disconnect')))"),
              "1 1\n");
}

// A cancel once the link is open disconnects it: one disconnect without
// error, not the error a dropped link gives.
TEST_F(BlueZTest, Cancel_AfterConnect_DisconnectsWithoutError) {
    auto reader = connectReader();
    ASSERT_TRUE(reader);
    central->cancelPeripheralConnection(reader);
    ASSERT_TRUE(recorder->waitFor("disconnect*"));
    EXPECT_EQ(recorder->count("disconnect none"), 1u);
    EXPECT_EQ(recorder->count("disconnect 7"), 0u);
    EXPECT_EQ(reader->state(), BluetoothPeripheralState::Disconnected);
    EXPECT_EQ(mock.run("print(len(mock('" + std::string(kReader) + "').GetMethodCalls('Disconnect')), "
                       "bool(props('" + std::string(kReader) + "').Get('org.bluez.Device1', 'Connected')))"),
              "1 False\n");
}

// The device or BlueZ drops the link: disconnected, with an error.
TEST_F(BlueZTest, Drop_ByDevice_DisconnectsWithError) {
    auto reader = connectReader();
    ASSERT_TRUE(reader);
    mock.run("mock('" + std::string(kReader) + "').UpdateProperties('org.bluez.Device1', {'Connected': False})");
    ASSERT_TRUE(recorder->waitFor("disconnect 7"));
    EXPECT_EQ(reader->state(), BluetoothPeripheralState::Disconnected);
}

// Once the central is gone nothing reaches its delegate.
TEST_F(BlueZTest, Events_CentralGone_NothingReachesDelegate) {
    addAdapter();
    central = makeCentral(recorder);
    ASSERT_TRUE(recorder->waitFor("state 5"));
    auto other = std::make_shared<Recorder>();
    auto witness = makeCentral(other);
    ASSERT_TRUE(other->waitFor("state 5"));
    central.reset();
    mock.run("mock('/org/bluez/hci0').UpdateProperties('org.bluez.Adapter1', {'Powered': False})");
    ASSERT_TRUE(other->waitFor("state 4"));
    // Whatever was queued for the old central has run by the time this marker does.
    auto done = std::make_shared<std::atomic<bool>>(false);
    recorder->queue->post([done] { *done = true; });
    ASSERT_TRUE(Scheduler::current()->waitUntil([done] { return done->load(); }, std::chrono::seconds(10)));
    EXPECT_EQ(recorder->events(), Events{"state 5"});
}

}  // namespace bluez_test
