#include "DRLibrary/DRLibrary_Channel/CH3/BT2TestSupport.h"

using namespace bt2test;

namespace {

using BT2ScanTest = BT2LinkFixture;
using BT2ConnectTest = BT2LinkFixture;

std::vector<std::string> names(const std::vector<ObjectRef>& list) {
    std::vector<std::string> out;
    for (const auto& o : list) out.push_back(std::static_pointer_cast<platform::Accessory>(o)->name());
    return out;
}

}  // namespace

// Without a protocol filter only the first accessory passing the name filter is ever listed; the first
// poll comes 1.0 s after the scan; polls adding nothing send nothing.
TEST_F(BT2ScanTest, Poll_NoProtocolFilter_OnlyFirstNamePassingListedOnce) {
    device("Printer", {"com.printer"});
    device("DEROV Reader A", {"com.derov"});
    device("derov reader B", {"com.derov"});
    link->scanBTv2Device({"DEROV"}, {}, 30);
    scheduler->runFor(999ms);
    EXPECT_TRUE(recorder->log.empty());
    scheduler->runFor(5s);
    ASSERT_EQ(recorder->log, (std::vector<std::string>{"list 1"}));
    EXPECT_DOUBLE_EQ(recorder->at[0], 1.0);
    EXPECT_EQ(names(recorder->lists[0]), (std::vector<std::string>{"DEROV Reader A"}));
    EXPECT_EQ(recorder->listConnected[0], nullptr);
}

// Name and protocol filters: case-blind, anywhere in the text; an empty name entry passes every name;
// readers that come later are listed by the next poll.
TEST_F(BT2ScanTest, Poll_Filters_ListedAsExpected) {
    struct Case {
        const char* name;
        std::vector<std::string> nameFilter;
        std::vector<std::string> protocolFilter;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"empty name entry", {"nomatch", ""}, {"com.derov"}, {"Printer", "My dErOv 1", "Other"}},
        {"name case-blind inside", {"DEROV"}, {"COM.DEROV"}, {"My dErOv 1"}},
        {"protocol inside longer string", {}, {"derov"}, {"Printer", "My dErOv 1", "Other"}},
        {"no protocol matches", {}, {"com.hallowmere"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accessories = platform::FakeAccessoryEnvironment::install();
        recorder->log.clear();
        recorder->lists.clear();
        device("Printer", {"x.com.derov.print"});
        device("My dErOv 1", {"Com.Derov"});
        link->scanBTv2Device(c.nameFilter, c.protocolFilter, 0);
        scheduler->runFor(1500ms);
        device("Other", {"com.derov.v2"});
        scheduler->runFor(1s);
        std::vector<std::string> all;
        for (const auto& l : recorder->lists) all = names(l);
        EXPECT_EQ(all, c.listed);
        link->stopScanBTv2();
    }
}

// Timeout 0 polls until stopped; at the timeout a scan that found readers ends silently, one that found
// none closes, resets and reports the time-out.
TEST_F(BT2ScanTest, ScanTimeout_FoundOrNot_SilentOrReported) {
    link->scanBTv2Device({"reader"}, {}, 0);
    scheduler->runFor(60s);
    device("Reader", {"com.derov"});
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->count("list 1"), 1);
    link->stopScanBTv2();

    recorder->log.clear();
    link->scanBTv2Device({}, {}, 3);
    scheduler->runFor(10s);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"list 1"}));  // no time-out event, no poll after 3 s
    EXPECT_EQ(link->foundBTv2Accessories().size(), 1u);

    recorder->log.clear();
    link->scanBTv2Device({"absent"}, {"com.none"}, 3);
    scheduler->runFor(2999ms);
    EXPECT_TRUE(recorder->log.empty());
    scheduler->runFor(1ms);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"scanTimeout"}));
    EXPECT_EQ(link->pollingScanTimeout(), 1);  // reset
    device("absent reader", {"com.none"});
    scheduler->runFor(5s);
    EXPECT_EQ(recorder->log.size(), 1u);  // polling ended
}

// An exception in a poll is logged and ends the polling; the time-out check still runs.
TEST_F(BT2ScanTest, Poll_Exception_LoggedPollingEndsTimeoutStillRuns) {
    accessories->failNextListing("list unavailable");
    link->scanBTv2Device({}, {}, 5);
    scheduler->runFor(2s);
    EXPECT_TRUE(logged("❌Error at pollingScan_BTv2 - exception: list unavailable"));
    device("Reader", {"com.derov"});
    scheduler->runFor(2s);
    EXPECT_TRUE(recorder->log.empty());
    scheduler->runFor(2s);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"scanTimeout"}));
}

// The vendor protocol names pass in any case and inside longer strings; others and no accessory fail.
TEST_F(BT2ConnectTest, ReaderProtocolTest_ProtocolStrings_PassOrFail) {
    EXPECT_FALSE(link->isConnectedBTv2DeviceWithProtocolOfDEROV());
    const std::pair<const char*, bool> cases[] = {
        {"COM.VALENCETECH.ibt-02.IBRIDGE", true}, {"com.Derov", true},      {"Bluetooth SPP", true},
        {"x.com.issc.datapath.v1", true},         {"com.hallowmere", false}, {"bluetooth", false},
    };
    for (const auto& [protocol, passes] : cases) {
        SCOPED_TRACE(protocol);
        auto d = device("Reader", {protocol});
        connect(d);
        EXPECT_EQ(link->isConnectedBTv2DeviceWithProtocolOfDEROV(), passes);
        link->closeBTv2SessionAndReset();
        d->disconnect();
        scheduler->runFor(10ms);
    }
}

// Connect: polling stops, the session opens with the first protocol string, and 0.2 s later the connected
// event then a list refresh; no scan while connected.
TEST_F(BT2ConnectTest, Connect_ListedAccessory_SessionFirstProtocolThenEvents) {
    auto reader = device("Reader", {"com.other", "com.derov"});
    link->scanBTv2Device({}, {"com.derov"}, 30);
    scheduler->runFor(1500ms);
    ASSERT_EQ(recorder->log, (std::vector<std::string>{"list 1"}));
    const double start = now();
    link->connectBTv2Device(ref(reader));
    EXPECT_EQ(reader->sessionProtocols(), (std::vector<std::string>{"com.other"}));
    scheduler->runFor(199ms);
    EXPECT_FALSE(link->isConnectedBTv2Device());
    scheduler->runFor(1ms);
    EXPECT_TRUE(link->isConnectedBTv2Device());
    ASSERT_EQ(recorder->log, (std::vector<std::string>{"list 1", "connected", "list 1"}));
    EXPECT_NEAR(recorder->at[1] - start, 0.2, 1e-9);
    EXPECT_EQ(recorder->listConnected.back(), ObjectRef(reader->accessory()));
    EXPECT_EQ(link->getConnectedEAAccessory(), ObjectRef(reader->accessory()));
    scheduler->runFor(5s);  // polling stopped
    EXPECT_EQ(recorder->log.size(), 3u);
    link->scanBTv2Device({}, {}, 5);
    scheduler->runFor(10s);
    EXPECT_EQ(recorder->log.size(), 3u);
}

// Connect failures: a non-accessory only logs; an accessory no longer listed gives error 1; a refused
// session gives error 0 and keeps the accessory recorded with the flag clear.
TEST_F(BT2ConnectTest, Connect_Failures_LoggedOrErrors) {
    link->connectBTv2Device(Value(5));
    scheduler->runFor(1s);
    EXPECT_TRUE(logged("❌Not class of EAAccessory"));
    EXPECT_TRUE(recorder->log.empty());

    auto gone = device("Reader", {"com.derov"});
    const Value stale = ref(gone);
    gone->disconnect();
    scheduler->runFor(10ms);
    link->connectBTv2Device(stale);
    scheduler->runFor(1s);
    EXPECT_TRUE(logged("GALog_AccessoryConnectionLost"));
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"error 1"}));

    recorder->log.clear();
    auto refusing = device("Reader 2", {"com.derov"});
    refusing->setRefusesSession(true);
    connect(refusing);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"error 0"}));
    EXPECT_FALSE(link->isConnectedBTv2Device());
    EXPECT_EQ(link->getConnectedEAAccessory(), ObjectRef(refusing->accessory()));
}

// A link error or a disconnect notification within the 0.2 s cancels the connected event.
TEST_F(BT2ConnectTest, Connect_ErrorOrDisconnectWithin200ms_NoConnectedEvent) {
    auto reader = device("Reader", {"com.derov"});
    reader->failNextWrite();
    link->connectBTv2Device(ref(reader));
    link->sendBTv2Data(Bytes(10, 1), 0);
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"error 2"}));
    EXPECT_FALSE(link->isConnectedBTv2Device());

    recorder->log.clear();
    auto other = device("Other", {"com.other"});
    link->connectBTv2Device(ref(reader));
    scheduler->runFor(100ms);
    other->disconnect();
    scheduler->runFor(1s);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"list 1"}));
    EXPECT_FALSE(link->isConnectedBTv2Device());
}

// Disconnect notifications: any accessory with protocol strings ends the connected state and the list is
// rebuilt from the first name-passing accessory, but only the reader's own disconnect closes its session;
// an accessory without protocol strings changes nothing.
TEST_F(BT2ConnectTest, DisconnectNotification_ByAccessory_AsTheLinkHasAlwaysDone) {
    auto reader = device("Reader", {"com.derov"});
    auto bare = device("Keyboard", {});
    auto other = device("Printer", {"com.printer"});
    connect(reader);
    recorder->log.clear();
    bare->disconnect();
    scheduler->runFor(10ms);
    EXPECT_TRUE(recorder->log.empty());
    EXPECT_TRUE(link->isConnectedBTv2Device());

    other->disconnect();
    scheduler->runFor(10ms);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"disconnected", "list 1"}));
    EXPECT_EQ(names(recorder->lists.back()), (std::vector<std::string>{"Reader"}));
    EXPECT_EQ(recorder->listConnected.back(), nullptr);
    EXPECT_FALSE(link->isConnectedBTv2Device());
    EXPECT_TRUE(reader->hasOpenSession());
    EXPECT_TRUE(trovix::CH3_BT2_EADSessionController::sharedController()->hasSession());

    reader->disconnect();
    scheduler->runFor(10ms);
    EXPECT_FALSE(trovix::CH3_BT2_EADSessionController::sharedController()->hasSession());
    EXPECT_EQ(recorder->log.back(), "list 0");
}

// A receipt printer tells its model number and maker; the connected accessory carries them.
TEST_F(BT2ConnectTest, Connect_PrinterWithModel_AccessoryCarriesModelAndMaker) {
    auto printer = std::make_shared<FakeAccessoryDevice>("Printer", std::vector<std::string>{"com.issc.datapath"});
    printer->setModelNumberAndManufacturer("SPR20", "ISSC");
    accessories->addDevice(printer);
    scheduler->runUntilIdle();
    connect(printer);
    const auto connected = std::dynamic_pointer_cast<platform::Accessory>(link->getConnectedEAAccessory());
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->modelNumber(), "SPR20");
    EXPECT_EQ(connected->manufacturer(), "ISSC");
    EXPECT_TRUE(device("Reader", {"com.derov"})->accessory()->modelNumber().empty());
    // Gone while the link still hears of it, so that it keeps no connected accessory.
    printer->disconnect();
    scheduler->runFor(10ms);
    EXPECT_EQ(link->getConnectedEAAccessory(), nullptr);
}
