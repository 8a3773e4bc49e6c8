/*
 * Drives the fake Bluetooth backend through the general central and peripheral interfaces and
 * compares the delegate callbacks, written down as text lines, with the expected ones. A test sets
 * knobs on a device, calls the central or the peripheral, moves the virtual scheduler on and then
 * reads the recorder. The counts and orders expected therefore depend on the durations given to
 * runFor(). The fixture holds one scheduler, environment, recorder and central for each test, and
 * the scheduler comes first because the recorder's queue is made from it.
 */
#include "Platform/Bluetooth/BluetoothCentral.h"
#include "support/ScopedEnvironment.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothPeripheral.h"
#include "Platform/Bluetooth/UnavailableBluetoothCentral.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// FFA0 serves as the service and the other three as its characteristics: FFA2 is written with
// response, FFA3 without, and FFA1 notifies.
const BluetoothUUID kFFA0("FFA0");
const BluetoothUUID kFFA1("FFA1");
const BluetoothUUID kFFA2("FFA2");
const BluetoothUUID kFFA3("FFA3");

// Records every central and peripheral event as a line, and checks that each
// one arrives on the central's queue.
class Recorder : public BluetoothCentralDelegate, public BluetoothPeripheralDelegate {
public:
    // Must be the queue handed to the central. While it is null, note() skips the queue check and
    // offQueue stays false.
    std::shared_ptr<TaskQueue> queue;
    std::vector<std::string> events;
    // Grows in step with advertisements, one entry each per discovery, so equal indexes describe
    // the same report until a test clears just one of the two.
    std::vector<std::shared_ptr<BluetoothPeripheral>> discovered;
    std::vector<Dictionary> advertisements;
    // One entry per value callback, so the size tells into how many pieces a notification was
    // split.
    std::vector<Bytes> values;
    // Stays true once set; a single check at the end of a test covers all callbacks before it.
    bool offQueue = false;

    // The callbacks all end here, which is how each gets the queue check. No lock guards the
    // vectors, so callbacks must not run at the same time as the test body that reads them.
    void note(std::string line) {
        if (queue && !queue->isCurrent()) offQueue = true;
        events.push_back(std::move(line));
    }
    void centralManagerDidUpdateState(BluetoothCentral& central) override {
        // The line holds the enum's number, so the expected texts depend on the values of
        // BluetoothCentralState: PoweredOff gives "state 4".
        note("state " + std::to_string(static_cast<int>(central.state())));
    }
    void centralManagerDidDiscoverPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& p,
                                             const Dictionary& ad, int rssi) override {
        discovered.push_back(p);
        advertisements.push_back(ad);
        note("discover " + std::to_string(rssi));
    }
    void centralManagerDidConnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&) override {
        note("connect");
    }
    void centralManagerDidFailToConnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&,
                                                  const std::optional<BluetoothError>& e) override {
        // -1 means that no error came with the event, here and in the disconnect and write lines;
        // a real code is printed as it is, as in "fail 10".
        note("fail " + std::to_string(e ? e->code : -1));
    }
    void centralManagerDidDisconnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&,
                                               const std::optional<BluetoothError>& e) override {
        note("disconnect " + std::to_string(e ? e->code : -1));
    }
    void peripheralDidDiscoverServices(const std::shared_ptr<BluetoothPeripheral>& p,
                                       const std::optional<BluetoothError>&) override {
        // The count is read from the peripheral during the callback, so the services have to be in
        // place before the delegate is told.
        note("services " + std::to_string(p->services().size()));
    }
    void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<BluetoothPeripheral>&,
                                                        const std::shared_ptr<BluetoothService>& s,
                                                        const std::optional<BluetoothError>&) override {
        // Keeps the order in which the service lists them, so the line also pins the table order.
        std::string line = "characteristics";
        for (const auto& c : s->characteristics()) line += " " + c->UUID().UUIDString();
        note(line);
    }
    void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<BluetoothPeripheral>&,
                                                   const std::shared_ptr<BluetoothCharacteristic>& c,
                                                   const std::optional<BluetoothError>&) override {
        // Stores the bytes separately for each callback, so earlier pieces stay readable after the
        // same characteristic has received later ones.
        values.push_back(c->value());
        note("value " + hexFromBytes(c->value()));
    }
    void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<BluetoothPeripheral>&,
                                                  const std::shared_ptr<BluetoothCharacteristic>& c,
                                                  const std::optional<BluetoothError>& e) override {
        note("wrote " + c->UUID().UUIDString() + " " + std::to_string(e ? e->code : -1));
    }
    void peripheralDidUpdateNotificationStateForCharacteristic(const std::shared_ptr<BluetoothPeripheral>&,
                                                               const std::shared_ptr<BluetoothCharacteristic>& c,
                                                               const std::optional<BluetoothError>&) override {
        // Reads the characteristic's own state, not the value that was asked for, so it must be
        // updated before this callback.
        note(std::string("notify ") + (c->isNotifying() ? "on" : "off"));
    }
    void peripheralDidUpdateRSSI(const std::shared_ptr<BluetoothPeripheral>& p,
                                 const std::optional<BluetoothError>&) override {
        note("rssi " + std::to_string(p->RSSI()));
    }
};

// The characteristics stand in the order FFA2, FFA3, FFA1, so a backend that sorted them would be
// noticed. The device is not in the environment yet; the caller adds it with addDevice().
std::shared_ptr<FakeBluetoothDevice> readerDevice(std::string name) {
    auto device = std::make_shared<FakeBluetoothDevice>();
    device->setName(std::move(name));
    // The advertised list is what the scan filter looks at; the service table below is what a
    // connected peripheral discovers. The two are set separately.
    device->setAdvertisedServices({kFFA0});
    device->setServices({{kFFA0,
                          {{kFFA2, BluetoothCharacteristic::Write},
                           {kFFA3, BluetoothCharacteristic::WriteWithoutResponse},
                           {kFFA1, BluetoothCharacteristic::Notify}}}});
    return device;
}

class FakeBluetoothCentralTest : public ::testing::Test {
protected:
    // The environment is installed before make(), which gets no environment passed and so has to
    // find the fake backend already in place.
    void SetUp() override {
        scheduler = VirtualScheduler::install();
        environment = FakeBluetoothEnvironment::install();
        recorder = std::make_shared<Recorder>();
        recorder->queue = scheduler->makeSerialQueue("com.CH3_BT4_Discovery.centralManager");
        central = BluetoothCentral::make(recorder, recorder->queue);
        // Delivers whatever make() has queued and then drops it, so the expected lists start with
        // the test's own actions.
        scheduler->runUntilIdle();
        recorder->events.clear();
    }
    void TearDown() override {
        // The factory is static and would outlast the fixture; an empty one takes the fake backend
        // out for the tests that follow.
        BluetoothCentral::setFactory({});
        EXPECT_FALSE(recorder->offQueue);
    }

    // Connects `device` and finds its FFA0 characteristics; answers the peripheral.
    std::shared_ptr<BluetoothPeripheral> connectAndDiscover(const std::shared_ptr<FakeBluetoothDevice>& device) {
        // The device must have been added to the environment, or at(0) finds nothing. Each step
        // needs the result of the one before, so time is run between them: services() is filled
        // only after the discovery has been answered. A call takes three seconds of virtual time
        // and leaves its events in the recorder.
        auto p = central->retrievePeripheralsWithIdentifiers({device->identifier()}).at(0);
        p->setDelegate(recorder);
        central->connectPeripheral(p);
        scheduler->runFor(1s);
        p->discoverServices({kFFA0});
        scheduler->runFor(1s);
        // The empty list sets no filter: the recorded line names all three characteristics.
        p->discoverCharacteristics({}, p->services().at(0));
        scheduler->runFor(1s);
        return p;
    }
    // Searches the first service only, so connectAndDiscover() has to come first. A UUID that is
    // not there gives null.
    std::shared_ptr<BluetoothCharacteristic> characteristic(const std::shared_ptr<BluetoothPeripheral>& p,
                                                            const BluetoothUUID& uuid) {
        for (const auto& c : p->services().at(0)->characteristics())
            if (c->UUID() == uuid) return c;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the central first and of
    // the scheduler last.
    std::shared_ptr<VirtualScheduler> scheduler;
    std::shared_ptr<FakeBluetoothEnvironment> environment;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<BluetoothCentral> central;
};

}  // namespace

// Short and full spellings of a Bluetooth base UUID are the same UUID; junk is invalid.
TEST(BluetoothUUID, Parse_ShortAndBaseForms_Equal) {
    // A short UUID xxxx stands for 0000xxxx-0000-1000-8000-00805F9B34FB. The left side is in lower
    // case too, so case must not matter.
    EXPECT_EQ(BluetoothUUID("ffa0"), BluetoothUUID("0000FFA0-0000-1000-8000-00805F9B34FB"));
    // Eight digits with a zero upper half are printed in the short form; a UUID outside the base
    // range, as in the next check, keeps its full form.
    EXPECT_EQ(BluetoothUUID("0000FFA0").UUIDString(), "FFA0");
    EXPECT_EQ(BluetoothUUID("12345678-1234-1234-1234-123456789ABC").UUIDString(),
              "12345678-1234-1234-1234-123456789ABC");
    // One fault each: three digits instead of four, a G that is no hex digit, and an underscore in
    // place of the last hyphen.
    EXPECT_FALSE(BluetoothUUID("FFA").isValid());
    EXPECT_FALSE(BluetoothUUID("FFAG").isValid());
    EXPECT_FALSE(BluetoothUUID("12345678-1234-1234-1234_123456789ABC").isValid());
}

// Without an installed backend or BlueZ the central reports the adapter as unsupported, on its queue.
TEST(UnavailableBluetoothCentral, Make_NoBackend_ReportsUnsupported) {
    auto scheduler = VirtualScheduler::install();
    // Removes a factory that an earlier test may have set, so make() has to choose a backend by
    // itself.
    BluetoothCentral::setFactory({});
    // No system bus, whatever this machine runs.
    testsupport::ScopedEnvironment environment;
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    auto recorder = std::make_shared<Recorder>();
    recorder->queue = scheduler->makeSerialQueue("central");
    auto central = BluetoothCentral::make(recorder, recorder->queue);
    // make() must not call the delegate directly: the report is queued and comes with
    // runUntilIdle(), when the caller already holds the central.
    EXPECT_TRUE(recorder->events.empty());
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->events, std::vector<std::string>{"state 2"});
    EXPECT_FALSE(recorder->offQueue);
    // The request is ignored without an error, and a well-formed identifier finds no peripheral.
    central->scanForPeripheralsWithServices({}, true);
    EXPECT_FALSE(central->isScanning());
    EXPECT_TRUE(central->retrievePeripheralsWithIdentifiers({"00000000-0000-4000-8000-000000000001"}).empty());
}

// The scan filter lists FFA0 readers only; without duplicates once, with them at every advertisement.
TEST_F(FakeBluetoothCentralTest, Scan_ServiceFilterAndDuplicates_ReportsAsAdvertised) {
    auto reader = readerDevice("Reader");
    auto other = std::make_shared<FakeBluetoothDevice>();
    // Differs from the reader by its service, so without the filter the first scan would report
    // two devices.
    other->setAdvertisedServices({BluetoothUUID("FFE0")});
    environment->addDevice(reader);
    environment->addDevice(other);

    central->scanForPeripheralsWithServices({kFFA0}, false);
    scheduler->runFor(1s);
    ASSERT_EQ(recorder->discovered.size(), 1u);
    EXPECT_EQ(recorder->discovered[0]->identifier(), reader->identifier());
    EXPECT_EQ(recorder->advertisements[0].textOr(kCBAdvDataLocalName), "Reader");
    const auto services = recorder->advertisements[0].array(kCBAdvDataServiceUUIDs).value();
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(*services[0].objectAs<BluetoothUUID>(), kFFA0);

    recorder->discovered.clear();
    // Called while the first scan is still on: the new options take over without a stopScan()
    // between.
    central->scanForPeripheralsWithServices({kFFA0}, true);
    // Changed after the scan request but before time moves, so the reports still to come carry the
    // new strength.
    reader->setRssi(-70);
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->discovered.size(), 10u);  // one every 100 ms
    EXPECT_EQ(recorder->events.back(), "discover -70");

    central->stopScan();
    recorder->discovered.clear();
    scheduler->runFor(1s);
    EXPECT_TRUE(recorder->discovered.empty());
}

// A device added while scanning is found; one that stops advertising is heard no more.
TEST_F(FakeBluetoothCentralTest, Scan_DeviceAddedOrSilenced_FollowsTheDevice) {
    central->scanForPeripheralsWithServices({}, true);
    auto reader = readerDevice("R");
    environment->addDevice(reader);
    // At one advertisement every 100 ms, 250 ms hold two of them, at 100 and 200 ms.
    scheduler->runFor(250ms);
    EXPECT_EQ(recorder->discovered.size(), 2u);
    reader->setAdvertising(false);
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->discovered.size(), 2u);
}

// Connection outcomes: success, failure, no answer then cancel, and a cancel that comes too late.
TEST_F(FakeBluetoothCentralTest, Connect_EachResult_ReportedAsTheKnobSays) {
    // The first three fields set up the attempt, the last two are what it must lead to.
    // `lateCancel` lets the connection complete although it was cancelled.
    struct Case {
        FakeBluetoothDevice::ConnectResult result;
        bool cancel;
        bool lateCancel;
        std::vector<std::string> events;
        BluetoothPeripheralState state;
    };
    using R = FakeBluetoothDevice::ConnectResult;
    // The last two rows both cancel: an unanswered attempt ends with a disconnect that has no
    // error, while one that completes anyway reports only "connect" and stays connected.
    const Case cases[] = {
        {R::Succeed, false, false, {"connect"}, BluetoothPeripheralState::Connected},
        {R::Fail, false, false, {"fail 10"}, BluetoothPeripheralState::Disconnected},
        {R::NoAnswer, false, false, {}, BluetoothPeripheralState::Connecting},
        {R::NoAnswer, true, false, {"disconnect -1"}, BluetoothPeripheralState::Disconnected},
        {R::Succeed, true, true, {"connect"}, BluetoothPeripheralState::Connected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        auto device = readerDevice("R");
        device->setConnectResult(c.result);
        device->setCompletesCancelledConnect(c.lateCancel);
        environment->addDevice(device);
        auto p = central->retrievePeripheralsWithIdentifiers({device->identifier()}).at(0);
        recorder->events.clear();
        central->connectPeripheral(p);
        // The state changes within the call itself, before the scheduler has run.
        EXPECT_EQ(p->state(), BluetoothPeripheralState::Connecting);
        // No time passes between the two calls, so the cancel meets an attempt that is still
        // pending.
        if (c.cancel) central->cancelPeripheralConnection(p);
        scheduler->runFor(1s);
        EXPECT_EQ(recorder->events, c.events);
        EXPECT_EQ(p->state(), c.state);
        // The device's own view of the link must agree with the peripheral's state.
        EXPECT_EQ(device->isConnected(), c.state == BluetoothPeripheralState::Connected);
        // Keeps this row's device out of the next one. Events caused by the removal get their time
        // here and are cleared at the start of the next row.
        environment->removeDevice(device);
        scheduler->runFor(1s);
    }
}

// Discovery in table order, notifications only once switched on, split by the piece knob.
TEST_F(FakeBluetoothCentralTest, Notify_SwitchedOnAndSplit_DeliversPiecesInOrder) {
    auto device = readerDevice("R");
    environment->addDevice(device);
    auto p = connectAndDiscover(device);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"connect", "services 1", "characteristics FFA2 FFA3 FFA1"}));
    auto rx = characteristic(p, kFFA1);

    // This notification is dropped, not held back: the exact counts further down would be higher
    // if it came later.
    device->notify(kFFA1, bytesFromHex("0102"));
    scheduler->runFor(1s);
    EXPECT_TRUE(recorder->values.empty());  // notifications still off

    p->setNotifyValue(true, rx);
    device->setNotificationPieceSize(4);
    device->setNotificationPieceInterval(20ms);
    scheduler->runFor(1s);
    // Nine bytes in pieces of four make 00010203, 04050607 and 08. With 20 ms between pieces, only
    // the first has arrived after 15 ms.
    device->notify(kFFA1, bytesFromHex("000102030405060708"));
    scheduler->runFor(15ms);
    EXPECT_EQ(recorder->values.size(), 1u);
    scheduler->runFor(1s);
    ASSERT_EQ(recorder->values.size(), 3u);
    EXPECT_EQ(hexFromBytes(recorder->values[2]), "08");
}

// Writes: with response confirmed after the delay (with the error knob), without response not confirmed.
TEST_F(FakeBluetoothCentralTest, Write_WithAndWithoutResponse_RecordedAndConfirmed) {
    auto device = readerDevice("R");
    environment->addDevice(device);
    auto p = connectAndDiscover(device);
    recorder->events.clear();
    p->writeValue(bytesFromHex("AA"), characteristic(p, kFFA2), BluetoothWriteType::WithResponse);
    p->writeValue(bytesFromHex("BB"), characteristic(p, kFFA3), BluetoothWriteType::WithoutResponse);
    // Set before time moves on, yet the first FFA2 write is still confirmed without an error: the
    // knob counts when the write is made, not when it is confirmed.
    device->setWriteError(BluetoothError{BluetoothError::WriteNotPermitted, "no"});
    p->writeValue(bytesFromHex("CC"), characteristic(p, kFFA2), BluetoothWriteType::WithResponse);
    scheduler->runFor(1s);
    const auto writes = device->writes();
    // The device records the write that fails as well, so there are three writes but two
    // confirmations.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1].characteristic, kFFA3);
    EXPECT_EQ(writes[1].type, BluetoothWriteType::WithoutResponse);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"wrote FFA2 -1", "wrote FFA2 103"}));

    p->readRSSI();
    // Set after readRSSI() was called: the answer carries the strength at the time of the reply.
    device->setRssi(-61);
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->events.back(), "rssi -61");
}

// Switching the adapter off drops links without a disconnect event; link loss reports one with an error.
TEST_F(FakeBluetoothCentralTest, LinkEnds_AdapterOffOrLinkLost_AsThePlatformReports) {
    auto device = readerDevice("R");
    environment->addDevice(device);
    auto p = connectAndDiscover(device);
    recorder->events.clear();
    environment->setState(BluetoothCentralState::PoweredOff);
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->events, std::vector<std::string>{"state 4"});
    EXPECT_EQ(p->state(), BluetoothPeripheralState::Disconnected);
    EXPECT_FALSE(device->isConnected());
    // The link is gone, so the call has to return without using the null characteristic.
    p->writeValue(bytesFromHex("01"), nullptr, BluetoothWriteType::WithResponse);

    environment->setState(BluetoothCentralState::PoweredOn);
    // Power alone does not bring the link back; the device has to be connected again.
    connectAndDiscover(device);
    recorder->events.clear();
    device->disconnect();
    scheduler->runUntilIdle();
    // The error's code 7 tells a lost link from a cancelled attempt, which is recorded with -1.
    EXPECT_EQ(recorder->events, std::vector<std::string>{"disconnect 7"});
}
