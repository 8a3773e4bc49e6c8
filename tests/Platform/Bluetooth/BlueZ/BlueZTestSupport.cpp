/*
 * Turns the callbacks of a Bluetooth central and its peripherals into short text lines, and drives
 * a mock BlueZ so that tests can compare those lines. Callbacks arrive on the recorder's queue and
 * pass through add, which appends a line under mutex_ and wakes the test thread blocked in
 * waitUntil or waitFor. The fixture works from the other side: it sends Python statements to the
 * mock, which changes adapter, device and GATT objects on the bus. SetUp has to start the mock and
 * create the recorder's queue before a central is made.
 */
#include "tests/Platform/Bluetooth/BlueZ/BlueZTestSupport.h"

#include "Platform/Dispatch/RealScheduler.h"
#include "Platform/Records/Hex.h"

#include <algorithm>

namespace bluez_test {

using namespace platform;

namespace {

std::string errorText(const std::optional<BluetoothError>& error) {
    return error ? std::to_string(error->code) + " " + error->message : std::string("ok");
}

}  // namespace

std::vector<std::string> Recorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// The condition is checked before the first sleep, so events recorded earlier count too. It runs
// with mutex_ held and must look only at the vector it is given; calling count or events from it
// would lock mutex_ again on the same thread. After ten seconds without success the result is
// false.
bool Recorder::waitUntil(const std::function<bool(const std::vector<std::string>&)>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return condition(events_); });
}

// Searches the whole history, not just new events: a second "state 5" cannot be awaited here,
// because the first one already matches. That needs waitUntil with a size or a count.
bool Recorder::waitFor(const std::string& event) {
    return waitUntil([&](const std::vector<std::string>& events) {
        return std::any_of(events.begin(), events.end(), [&](const std::string& e) {
            // A trailing star asks for a prefix: "fail*" matches "fail 10 org.bluez.Error.Failed".
            // Without it the text must be equal, so "connect" does not match a longer line. The
            // empty check protects back().
            if (!event.empty() && event.back() == '*') return e.rfind(event.substr(0, event.size() - 1), 0) == 0;
            return e == event;
        });
    });
}

std::size_t Recorder::count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event));
}

bool Recorder::offQueue() const {
    std::lock_guard lock(mutex_);
    return offQueue_;
}

std::shared_ptr<BluetoothPeripheral> Recorder::lastPeripheral() const {
    std::lock_guard lock(mutex_);
    return lastPeripheral_;
}

std::shared_ptr<BluetoothService> Recorder::lastService() const {
    std::lock_guard lock(mutex_);
    return lastService_;
}

// Must be called directly from the callback, since the queue check looks at the thread's current
// queue. One event off the queue sets offQueue_ for the rest of the recorder's life. Events
// without a peripheral, such as state changes, leave lastPeripheral_ as it was.
void Recorder::add(std::string event, const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    const bool onQueue = Scheduler::current()->currentQueue() == queue;
    {
        std::lock_guard lock(mutex_);
        if (!onQueue) offQueue_ = true;
        if (peripheral) lastPeripheral_ = peripheral;
        events_.push_back(std::move(event));
    }
    // Notified after the lock is released, so a woken waiter can take mutex_ at once.
    changed_.notify_all();
}

void Recorder::centralManagerDidUpdateState(BluetoothCentral& central) {
    add("state " + std::to_string(static_cast<int>(central.state())));
}

// Yields for example "discover Reader FFA0 -50". Several services are joined by commas, a missing
// name becomes "-", and an empty service list leaves two spaces before the RSSI.
void Recorder::centralManagerDidDiscoverPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& p,
                                                   const Dictionary& advertisementData, int RSSI) {
    std::string services;
    if (const auto* list = advertisementData.get(kCBAdvDataServiceUUIDs); list && list->ifArray())
        for (const auto& item : *list->ifArray())
            if (auto uuid = item.objectAs<BluetoothUUID>())
                services += (services.empty() ? "" : ",") + uuid->UUIDString();
    std::string name = "-";
    if (const auto* text = advertisementData.get(kCBAdvDataLocalName); text && text->ifText()) name = *text->ifText();
    add("discover " + name + " " + services + " " + std::to_string(RSSI), p);
}

void Recorder::centralManagerDidConnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& p) {
    add("connect", p);
}

void Recorder::centralManagerDidFailToConnectPeripheral(BluetoothCentral&,
                                                        const std::shared_ptr<BluetoothPeripheral>& p,
                                                        const std::optional<BluetoothError>& error) {
    add("fail " + errorText(error), p);
}

void Recorder::centralManagerDidDisconnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>& p,
                                                     const std::optional<BluetoothError>& error) {
    // Only the code is recorded, and "none" stands for no error, unlike the "ok" of errorText.
    add("disconnect " + (error ? std::to_string(error->code) : std::string("none")), p);
}

void Recorder::peripheralDidDiscoverServices(const std::shared_ptr<BluetoothPeripheral>& p,
                                             const std::optional<BluetoothError>& error) {
    std::string services;
    std::shared_ptr<BluetoothService> first;
    for (const auto& s : p->services()) {
        services += (services.empty() ? "" : ",") + s->UUID().UUIDString();
        if (!first) first = s;
    }
    {
        // Stored before the event is added, so a test woken by the "services" line already sees
        // the matching lastService. An empty service list resets it to null.
        std::lock_guard lock(mutex_);
        lastService_ = first;
    }
    add("services " + services + " " + errorText(error), p);
}

// Keeps the order in which the service lists its characteristics, with the properties as a decimal
// number, as in "FFA2:8 FFA3:4". The error is not recorded.
void Recorder::peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<BluetoothPeripheral>& p,
                                                              const std::shared_ptr<BluetoothService>& service,
                                                              const std::optional<BluetoothError>&) {
    std::string text = "characteristics";
    for (const auto& c : service->characteristics())
        text += " " + c->UUID().UUIDString() + ":" + std::to_string(c->properties());
    add(text, p);
}

void Recorder::peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<BluetoothPeripheral>& p,
                                                         const std::shared_ptr<BluetoothCharacteristic>& c,
                                                         const std::optional<BluetoothError>&) {
    add("value " + c->UUID().UUIDString() + " " + hexFromBytes(c->value()), p);
}

void Recorder::peripheralDidWriteValueForCharacteristic(const std::shared_ptr<BluetoothPeripheral>& p,
                                                        const std::shared_ptr<BluetoothCharacteristic>& c,
                                                        const std::optional<BluetoothError>& error) {
    add("write " + c->UUID().UUIDString() + " " + errorText(error), p);
}

void Recorder::peripheralDidUpdateNotificationStateForCharacteristic(const std::shared_ptr<BluetoothPeripheral>& p,
                                                                     const std::shared_ptr<BluetoothCharacteristic>& c,
                                                                     const std::optional<BluetoothError>& error) {
    add("notifying " + c->UUID().UUIDString() + " " + (c->isNotifying() ? "on " : "off ") + errorText(error), p);
}

void Recorder::peripheralDidUpdateRSSI(const std::shared_ptr<BluetoothPeripheral>& p,
                                       const std::optional<BluetoothError>&) {
    add("rssi " + std::to_string(p->RSSI()), p);
}

// ---------------------------------------------------------------- fixture

RealSchedulerScope::RealSchedulerScope() {
    auto current = Scheduler::current();
    // With a real scheduler already current, replaced_ stays empty and the destructor changes
    // nothing.
    if (std::dynamic_pointer_cast<RealScheduler>(current)) return;
    replaced_ = std::move(current);
    Scheduler::setCurrent(nullptr);  // the default: the real scheduler
}

RealSchedulerScope::~RealSchedulerScope() {
    if (replaced_) Scheduler::setCurrent(std::move(replaced_));
}

void BlueZTest::TearDown() {
    // The central goes first, while the mock bus is still there; then the process-wide adapter
    // choice is put back, so a test that named an adapter does not affect the next one.
    central.reset();
    BlueZBluetoothCentral::setAdapter(adapterSetting);
}

void BlueZTest::SetUp() {
    const auto missing = testsupport::BlueZMockBus::missingTools();
    // The skip returns from SetUp, so neither the bus nor the recorder's queue exists afterwards;
    // the test body does not run, but TearDown does.
    if (!missing.empty()) GTEST_SKIP() << "BlueZ mock tests need " << missing;
    std::string error;
    ASSERT_TRUE(mock.start(error)) << error;
    recorder->queue = Scheduler::current()->makeSerialQueue("com.CH3_BT4_Discovery.centralManager");
}

std::shared_ptr<BlueZBluetoothCentral> BlueZTest::makeCentral(const std::shared_ptr<Recorder>& r) {
    // Extra recorders come without a queue and get one here, before the central exists, because
    // add compares each callback's queue with it.
    if (!r->queue) r->queue = Scheduler::current()->makeSerialQueue("com.CH3_BT4_Discovery.centralManager");
    auto made = BlueZBluetoothCentral::make(r, r->queue);
    // A non-fatal check, as ASSERT cannot be used in a function that returns a value; callers may
    // get null.
    EXPECT_TRUE(made) << "no central on the private bus";
    return made;
}

void BlueZTest::addAdapter() { mock.run("bluez.AddAdapter('hci0', 'host')"); }

// The device is added first, then service UUID and RSSI are set in a single update, so both change
// together. Needs hci0.
void BlueZTest::addReader(int rssi) {
    mock.run("path = bluez.AddDevice('hci0', '" + std::string(kReaderAddress) +
             "', 'Reader')\n"
             "mock(path).UpdateProperties('org.bluez.Device1', {'UUIDs': dbus.Array([uuid('ffa0')], signature='s'), "
             "'RSSI': dbus.Int16(" +
             std::to_string(rssi) + ")})");
}

// Adds the characteristics as FFA2, FFA3, FFA1, which is not the order of their UUIDs, so a test
// can tell handle order from UUID order. The methods have empty bodies: calls succeed and are
// logged by the mock.
void BlueZTest::addReaderGatt(bool resolve) {
    std::string statements =
        "dev = '" + std::string(kReader) + "'\nsvc = '" + kService +
        "'\n"
        "add(svc, 'org.bluez.GattService1', {'UUID': uuid('ffa0'), 'Device': dbus.ObjectPath(dev), "
        "'Primary': True})\n"
        "for path, short, flags in [('" +
        kFFA2 + "', 'ffa2', ['write']), ('" + kFFA3 + "', 'ffa3', ['write-without-response']), ('" + kFFA1 +
        "', 'ffa1', ['notify'])]:\n"
        "    add(path, 'org.bluez.GattCharacteristic1', {'UUID': uuid(short), 'Service': dbus.ObjectPath(svc), "
        "'Flags': dbus.Array(flags, signature='s'), 'Value': dbus.Array([], signature='y')}, "
        "[('WriteValue', 'aya{sv}', '', ''), ('StartNotify', '', '', ''), ('StopNotify', '', '', '')])\n";
    // Comes last, so the whole GATT tree exists when the services count as resolved. With resolve
    // false the test sets the property itself.
    if (resolve) statements += "mock(dev).UpdateProperties('org.bluez.Device1', {'ServicesResolved': True})\n";
    mock.run(statements);
}

void BlueZTest::waitDiscovering(bool on) {
    mock.run(std::string("wait_until(lambda: bool(props('/org/bluez/hci0').Get('org.bluez.Adapter1', "
                         "'Discovering')) == ") +
             (on ? "True" : "False") + ")");
}

// Expects a powered-on central and no reader on hci0 yet. The RSSI of -52 differs from the -50
// that connectReader waits for, so an earlier discovery cannot satisfy this wait.
void BlueZTest::expectScanFindsReader(BluetoothCentral& c, Recorder& r) {
    ASSERT_EQ(c.state(), BluetoothCentralState::PoweredOn);
    c.scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, false);
    // The reader is added only once discovery runs, so it turns up during the scan.
    waitDiscovering(true);
    addReader(-52);
    EXPECT_TRUE(r.waitFor("discover Reader FFA0 -52"));
    c.stopScan();
}

// Returns null as soon as a step times out, so callers must check the result. The wait for -50
// relies on the default RSSI of addReader.
std::shared_ptr<BluetoothPeripheral> BlueZTest::connectReader() {
    addAdapter();
    central = makeCentral(recorder);
    if (!central || !recorder->waitFor("state 5")) return nullptr;
    central->scanForPeripheralsWithServices({BluetoothUUID("FFA0")}, false);
    mock.run("wait_until(lambda: props('/org/bluez/hci0').Get('org.bluez.Adapter1', 'Discovering'))");
    addReader();
    if (!recorder->waitFor("discover Reader FFA0 -50")) return nullptr;
    auto peripheral = recorder->lastPeripheral();
    central->stopScan();
    central->connectPeripheral(peripheral);
    if (!recorder->waitFor("connect")) return nullptr;
    // Set only after the connect; from here on service, value and write events of the peripheral
    // reach the recorder too.
    peripheral->setDelegate(recorder);
    return peripheral;
}

}  // namespace bluez_test
