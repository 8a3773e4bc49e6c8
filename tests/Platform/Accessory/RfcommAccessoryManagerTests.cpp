#include "Platform/Accessory/RfcommAccessoryManager.h"

#include "Platform/Accessory/RfcommDeviceSource.h"
#include "Platform/Accessory/RfcommStreams.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::Accessory;
using platform::Bytes;
using platform::RfcommAccessoryManager;
using platform::StreamEvent;

namespace {

// SDP data elements, encoded here by hand: 8-bit-length sequences and texts, 16-bit UUIDs and integers.
Bytes seq(const Bytes& body) {
    Bytes out{0x35, static_cast<std::uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
Bytes uuid16(std::uint16_t v) { return {0x19, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
Bytes attr(std::uint16_t id) { return {0x09, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)}; }
Bytes text(const std::string& s) {
    Bytes out{0x25, static_cast<std::uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A service record: its classes, a protocol list of L2CAP (and RFCOMM on `channel` when > 0), a name.
Bytes record(std::vector<std::uint16_t> classes, int channel, const std::string& name) {
    Bytes classList;
    for (auto c : classes) classList = cat({classList, uuid16(c)});
    Bytes protocols = seq(uuid16(0x0100));
    if (channel > 0) protocols = cat({protocols, seq(cat({uuid16(0x0003), Bytes{0x08, std::uint8_t(channel)}}))});
    Bytes body = cat({attr(0x0001), seq(classList), attr(0x0004), seq(protocols)});
    if (!name.empty()) body = cat({body, attr(0x0100), text(name)});
    return seq(body);
}

class StreamRecorder : public platform::StreamDelegate {
public:
    std::vector<StreamEvent> events;
    void streamHandleEvent(platform::Stream&, StreamEvent event) override { events.push_back(event); }
    int count(StreamEvent e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

bool kernelHasBluetooth() {
    const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM, 3 /* BTPROTO_RFCOMM */);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Every test here runs on a virtual clock and leaves the scheduler and the host's paired addresses as
// it found them, on failure too.
class RfcommAccessoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::Scheduler::current();
        scheduler = std::make_shared<platform::VirtualScheduler>();
        platform::Scheduler::setCurrent(scheduler);
    }
    void TearDown() override {
        RfcommAccessoryManager::setPairedReaderAddresses({});
        scheduler->runUntilIdle();
        platform::Scheduler::setCurrent(previous_);
    }
    std::shared_ptr<platform::VirtualScheduler> scheduler;

private:
    std::shared_ptr<platform::Scheduler> previous_;
};

}  // namespace

// Service records built in memory map to protocol strings and channels: service names, "Bluetooth SPP" for
// a Serial Port record, the serial-port records first, records without RFCOMM left out, bytes that are no
// record refused; a serial-port record wins a name it shares with another record.
TEST_F(RfcommAccessoryManagerTest, SdpRecords_InMemory_ProtocolStringsAndChannels) {
    auto spp = RfcommAccessoryManager::serviceRecordFromSdpBytes(record({0x1101}, 1, "DEROV Reader"));
    auto vendor = RfcommAccessoryManager::serviceRecordFromSdpBytes(record({0x1234}, 3, "com.derov"));
    auto l2capOnly = RfcommAccessoryManager::serviceRecordFromSdpBytes(record({0x1124}, 0, "HID"));
    auto unnamedSpp = RfcommAccessoryManager::serviceRecordFromSdpBytes(record({0x1101}, 5, ""));
    ASSERT_TRUE(spp && vendor && l2capOnly && unnamedSpp);
    EXPECT_EQ(spp->rfcommChannel, 1);
    EXPECT_EQ(spp->serviceName, "DEROV Reader");
    EXPECT_EQ(spp->serviceClasses, (std::vector<std::uint16_t>{0x1101}));
    EXPECT_EQ(l2capOnly->rfcommChannel, -1);

    const std::vector<RfcommAccessoryManager::ServiceRecord> records{*l2capOnly, *vendor, *spp, *unnamedSpp};
    EXPECT_EQ(RfcommAccessoryManager::protocolStringsForRecords(records),
              (std::vector<std::string>{"DEROV Reader", "Bluetooth SPP", "com.derov"}));
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol(records, "com.derov"), 3);
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol(records, "Bluetooth SPP"), 1);
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol(records, "HID"), -1);
    EXPECT_TRUE(RfcommAccessoryManager::protocolStringsForRecords({*l2capOnly}).empty());
    auto sameNameVendor = RfcommAccessoryManager::serviceRecordFromSdpBytes(record({0x1234}, 7, "DEROV Reader"));
    ASSERT_TRUE(sameNameVendor);
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol({*sameNameVendor, *spp}, "DEROV Reader"), 1);
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol({*sameNameVendor}, "DEROV Reader"), 7);

    EXPECT_FALSE(RfcommAccessoryManager::serviceRecordFromSdpBytes(Bytes{0x35, 0x09, 0x09}));  // truncated
    EXPECT_FALSE(RfcommAccessoryManager::serviceRecordFromSdpBytes(Bytes{0x08, 0x01}));        // no sequence
    EXPECT_FALSE(RfcommAccessoryManager::serviceRecordFromSdpBytes({}));
}

// The session's streams over a socketpair: partial writes, room reported again once the far side reads,
// bytes read, and a hang-up giving the end and one disconnect.
TEST_F(RfcommAccessoryManagerTest, SessionOverSocketpair_PartialWritesAndHangUp) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int small = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    int hangUps = 0;
    auto accessory = std::make_shared<platform::Accessory>("Reader", std::vector<std::string>{"Bluetooth SPP"}, 1);
    auto session = RfcommAccessoryManager::sessionOverSocket(accessory, "Bluetooth SPP", fds[0], [&] { ++hangUps; });
    auto thread = scheduler->makeRunLoopThread("threadBTv2");
    auto inputEvents = std::make_shared<StreamRecorder>();
    auto outputEvents = std::make_shared<StreamRecorder>();
    session->inputStream()->setDelegate(inputEvents);
    session->outputStream()->setDelegate(outputEvents);
    for (platform::Stream* s : {static_cast<platform::Stream*>(session->inputStream().get()),
                                static_cast<platform::Stream*>(session->outputStream().get())}) {
        s->scheduleInRunLoop(thread);
        s->open();
    }
    scheduler->runFor(20ms);
    EXPECT_EQ(outputEvents->count(StreamEvent::HasSpaceAvailable), 1);

    const Bytes big(1 << 20, 0x42);
    const long first = session->outputStream()->write(big.data(), big.size());
    EXPECT_GT(first, 0);
    EXPECT_LT(first, static_cast<long>(big.size()));  // takes what fits
    EXPECT_EQ(session->outputStream()->write(big.data(), big.size()), 0);
    std::vector<std::uint8_t> sink(1 << 21);
    EXPECT_EQ(::read(fds[1], sink.data(), sink.size()), first);
    scheduler->runFor(20ms);
    EXPECT_EQ(outputEvents->count(StreamEvent::HasSpaceAvailable), 2);

    ASSERT_EQ(::write(fds[1], "\x01\x02\x03", 3), 3);
    scheduler->runFor(20ms);
    EXPECT_GE(inputEvents->count(StreamEvent::HasBytesAvailable), 1);
    std::uint8_t got[8];
    EXPECT_EQ(session->inputStream()->read(got, sizeof got), 3);

    ::close(fds[1]);
    scheduler->runFor(50ms);
    EXPECT_EQ(inputEvents->count(StreamEvent::EndEncountered) + outputEvents->count(StreamEvent::EndEncountered) > 0,
              true);
    EXPECT_EQ(hangUps, 1);
    EXPECT_EQ(session->outputStream()->write(got, 1), -1);
}

// Without Bluetooth in the kernel (this CI): nothing listed, no session, one log line.
TEST_F(RfcommAccessoryManagerTest, NoBluetoothInKernel_EmptyListNoSessionOneLogLine) {
    if (kernelHasBluetooth()) GTEST_SKIP() << "this machine has Bluetooth";
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    auto manager = RfcommAccessoryManager::make();
    EXPECT_FALSE(manager->isAvailable());
    EXPECT_TRUE(manager->connectedAccessories().empty());
    auto accessory = std::make_shared<platform::Accessory>("Reader", std::vector<std::string>{"Bluetooth SPP"}, 1,
                                                           "00:11:22:33:44:55");
    EXPECT_EQ(manager->openSession(accessory, "Bluetooth SPP"), nullptr);
    ASSERT_EQ(capture->messages().size(), 1u);
    EXPECT_NE(capture->messages()[0].message.find("no Bluetooth in this kernel"), std::string::npos);
    platform::Log::removeDestination(capture);
}

namespace {

using Records = std::vector<platform::RfcommServiceRecord>;
const Records kSppReader{{"DEROV Reader", {0x1101}, 1}};

// The system as the refresh loop sees it: an adapter, paired devices, links, and the devices that answer SDP
// (with their records). Records every SDP query (virtual time) and every connect (channel).
class FakeDeviceSource : public platform::RfcommDeviceSource {
public:
    explicit FakeDeviceSource(std::shared_ptr<platform::VirtualScheduler> clock) : clock_(std::move(clock)) {}
    ~FakeDeviceSource() override {
        for (int fd : farEnds) ::close(fd);
    }
    bool adapter = true;
    std::vector<std::string> paired, links;
    std::map<std::string, Records> answering;
    bool refuseConnect = false;
    std::map<std::string, std::vector<platform::Duration>> queries;
    std::vector<int> channels;
    std::vector<int> farEnds;

    bool probeAdapter() override { return adapter; }
    std::vector<platform::RfcommPairedDevice> pairedDevices() override {
        std::vector<platform::RfcommPairedDevice> out;
        for (const auto& a : paired) out.push_back({a, "Paired " + a.substr(15)});
        return out;
    }
    std::vector<std::string> openLinks() override { return links; }
    std::optional<Records> serviceRecords(const std::string& address) override {
        queries[address].push_back(clock_->elapsed());
        auto it = answering.find(address);
        if (it == answering.end()) return std::nullopt;
        return it->second;
    }
    std::string remoteName(const std::string& address) override { return "Remote " + address.substr(15); }
    int connect(const std::string&, int channel) override {
        channels.push_back(channel);
        int fds[2];
        if (refuseConnect || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return -1;
        farEnds.push_back(fds[1]);
        return fds[0];
    }
    void hangUpAll() {
        for (int fd : farEnds) ::close(fd);
        farEnds.clear();
    }

private:
    std::shared_ptr<platform::VirtualScheduler> clock_;
};

// The connect and disconnect notifications a manager posts, in order.
class Announcements {
public:
    Announcements() {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {platform::kAccessoryDidConnectNotification, platform::kAccessoryDidDisconnectNotification})
            tokens_.push_back(center.addObserverForName(name, [this, name](const platform::Notification& n) {
                auto accessory = n.userInfo.object<Accessory>(platform::kAccessoryKey).valueOr(nullptr);
                (name == std::string(platform::kAccessoryDidConnectNotification) ? connected : disconnected)
                    .push_back(accessory);
            }));
    }
    ~Announcements() {
        for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    std::vector<std::shared_ptr<Accessory>> connected, disconnected;

private:
    std::vector<platform::NotificationToken> tokens_;
};

// A manager over a fake source, announcing, with the sessions it opened kept open on a run-loop thread.
struct Rig {
    explicit Rig(const std::shared_ptr<platform::VirtualScheduler>& scheduler)
        : source(std::make_shared<FakeDeviceSource>(scheduler)),
          manager(RfcommAccessoryManager::makeWithSource(source)),
          thread(scheduler->makeRunLoopThread("threadBTv2")) {
        manager->registerForLocalNotifications();
    }
    ~Rig() {
        for (auto& s : sessions) {
            s->inputStream()->close();
            s->outputStream()->close();
        }
    }
    std::shared_ptr<Accessory> listed(const std::string& address) const {
        for (auto& a : manager->connectedAccessories())
            if (a->address() == address) return a;
        return nullptr;
    }
    std::shared_ptr<platform::AccessorySession> open(const std::string& address) {
        auto accessory = listed(address);
        if (!accessory) return nullptr;
        auto session = manager->openSession(accessory, accessory->protocolStrings().front());
        if (!session) return nullptr;
        for (platform::Stream* s : {static_cast<platform::Stream*>(session->inputStream().get()),
                                    static_cast<platform::Stream*>(session->outputStream().get())}) {
            s->scheduleInRunLoop(thread);
            s->open();
        }
        sessions.push_back(session);
        return session;
    }
    Announcements announcements;
    std::shared_ptr<FakeDeviceSource> source;
    std::shared_ptr<RfcommAccessoryManager> manager;
    std::shared_ptr<platform::TaskQueue> thread;
    std::vector<std::shared_ptr<platform::AccessorySession>> sessions;
};

const std::string A = "00:00:00:00:00:0A", B = "00:00:00:00:00:0B", C = "00:00:00:00:00:0C",
                  D = "00:00:00:00:00:0D", E = "00:00:00:00:00:0E";

// The world at one refresh (one second apart, the first at start), and what is listed after it.
struct Poll {
    std::vector<std::string> paired{}, links{}, answering{};
    std::vector<std::string> listed{};
    std::string openSession{};           // opened after this refresh
    bool hangUp = false;                 // the far end of every session hangs up before this refresh
    std::vector<std::string> renewed{};  // dropped and listed again as a new object within this step
    bool adapter = true;
    std::vector<std::string> named{};    // the host's paired reader addresses
};
struct RefreshCase {
    const char* name = "";
    std::vector<Poll> polls{};
    std::map<std::string, int> sdpQueries{};  // per address over the whole case, when given
};

}  // namespace

// The refresh loop over paired, linked, absent, returning and vanishing readers. After every refresh the
// listing is as given; a reader listed at two refreshes in a row is the same object unless renewed; the
// notifications are exactly the listing's changes; a listed reader never heard a disconnect.
TEST_F(RfcommAccessoryManagerTest, Refresh_Table_StableObjectsAndExactNotifications) {
    const std::vector<RefreshCase> cases{
        {"paired reader without a link stays one object, asked once",
         {{.paired = {A}, .answering = {A}, .listed = {A}},
          {.paired = {A}, .answering = {A}, .listed = {A}},
          {.paired = {A}, .answering = {A}, .listed = {A}}},
         {{A, 1}}},
        {"a second reader's link drop and unpairing leave the first connected",
         {{.paired = {A, B}, .links = {A, B}, .answering = {A, B}, .listed = {A, B}, .openSession = A},
          {.paired = {A, B}, .links = {A}, .answering = {A, B}, .listed = {A, B}},
          {.paired = {A}, .links = {A}, .answering = {A, B}, .listed = {A}}}},
        {"an open session keeps a linked reader listed whatever the link poll says",
         {{.links = {D}, .answering = {D}, .listed = {D}, .openSession = D},
          {.answering = {D}, .listed = {D}},
          {.answering = {D}, .listed = {D}},
          {.answering = {D}, .listed = {}, .hangUp = true}}},
        {"a session's hang-up lists a paired reader anew",
         {{.paired = {A}, .answering = {A}, .listed = {A}, .openSession = A},
          {.paired = {A}, .answering = {A}, .listed = {A}, .hangUp = true, .renewed = {A}}}},
        {"a linked device comes, goes and comes back as a new object",
         {{.links = {B}, .answering = {B}, .listed = {B}},
          {.answering = {B}, .listed = {}},
          {.links = {B}, .answering = {B}, .listed = {B}}}},
        {"an absent paired reader is listed once it answers, at its retry",
         {{.paired = {C}, .listed = {}},
          {.paired = {C}, .answering = {C}, .listed = {}},
          {.paired = {C}, .answering = {C}, .listed = {C}},
          {.paired = {C}, .answering = {C}, .listed = {C}}},
         {{C, 2}}},
        {"readers no longer paired or named are dropped",
         {{.paired = {A}, .answering = {A, E}, .listed = {A, E}, .named = {E, "not an address"}},
          {.answering = {A, E}, .listed = {E}, .named = {E}},
          {.answering = {A, E}, .listed = {}}}},
        {"an adapter that comes late, goes and comes back",
         {{.paired = {A}, .answering = {A}, .listed = {}, .adapter = false},
          {.paired = {A}, .answering = {A}, .listed = {A}},
          {.paired = {A}, .answering = {A}, .listed = {}, .adapter = false},
          {.paired = {A}, .answering = {A}, .listed = {A}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(scheduler);
        std::map<std::string, std::shared_ptr<Accessory>> before;
        std::size_t connects = 0, disconnects = 0;
        for (std::size_t i = 0; i < c.polls.size(); ++i) {
            SCOPED_TRACE("refresh " + std::to_string(i));
            const Poll& p = c.polls[i];
            rig.source->adapter = p.adapter;
            rig.source->paired = p.paired;
            rig.source->links = p.links;
            rig.source->answering.clear();
            for (const auto& a : p.answering) rig.source->answering[a] = kSppReader;
            RfcommAccessoryManager::setPairedReaderAddresses(p.named);
            if (p.hangUp) rig.source->hangUpAll();
            if (i == 0) {
                scheduler->runUntilIdle();
            } else {
                scheduler->runFor(1s);
            }
            if (!p.openSession.empty()) {
                ASSERT_NE(rig.open(p.openSession), nullptr);
            }

            std::map<std::string, std::shared_ptr<Accessory>> now;
            for (auto& a : rig.manager->connectedAccessories()) {
                now[a->address()] = a;
                EXPECT_TRUE(a->isConnected()) << a->address();
            }
            std::vector<std::string> listed;
            for (auto& [address, a] : now) listed.push_back(address);
            auto expected = p.listed;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listed, expected);
            for (auto& [address, a] : now) {
                const bool renewed = std::count(p.renewed.begin(), p.renewed.end(), address) > 0;
                auto was = before.find(address);
                if (was == before.end()) {
                    ++connects;
                } else if (renewed) {
                    EXPECT_NE(was->second, a) << address;
                    ++connects;
                    ++disconnects;
                } else {
                    EXPECT_EQ(was->second, a) << address;
                }
            }
            for (auto& [address, a] : before) {
                if (now.count(address)) continue;
                ++disconnects;
                EXPECT_FALSE(a->isConnected()) << address;
            }
            EXPECT_EQ(rig.announcements.connected.size(), connects);
            EXPECT_EQ(rig.announcements.disconnected.size(), disconnects);
            before = now;
        }
        for (const auto& [address, count] : c.sdpQueries)
            EXPECT_EQ(rig.source->queries[address].size(), static_cast<std::size_t>(count)) << address;
    }
}

// A paired reader that never answers is asked with gaps doubling from 2 s up to a minute; a link that opens
// asks it at the next refresh.
TEST_F(RfcommAccessoryManagerTest, Refresh_AbsentReader_QueriedWithGrowingGaps) {
    Rig rig(scheduler);
    rig.source->paired = {C};
    scheduler->runUntilIdle();
    scheduler->runFor(5min);
    const auto& times = rig.source->queries[C];
    std::vector<long> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(std::chrono::duration_cast<std::chrono::seconds>(times[i] - times[i - 1]).count());
    EXPECT_EQ(gaps, (std::vector<long>{2, 4, 8, 16, 32, 60, 60, 60}));

    const std::size_t asked = times.size();
    rig.source->links = {C};
    rig.source->answering[C] = kSppReader;
    scheduler->runFor(1s);
    EXPECT_EQ(rig.source->queries[C].size(), asked + 1);
    EXPECT_NE(rig.listed(C), nullptr);
}

// A reader whose first record is not the serial port's lists the serial-port strings first, and its
// session opens on the serial-port record's channel; another record's name opens that record's channel.
TEST_F(RfcommAccessoryManagerTest, OpenSession_VendorRecordFirst_UsesSerialPortChannel) {
    Rig rig(scheduler);
    rig.source->paired = {A};
    rig.source->answering[A] = {{"com.vendor", {0x1234}, 3}, {"DEROV Reader", {0x1101}, 5}, {"", {0x1124}, -1}};
    scheduler->runUntilIdle();
    auto accessory = rig.listed(A);
    ASSERT_NE(accessory, nullptr);
    EXPECT_EQ(accessory->protocolStrings(), (std::vector<std::string>{"DEROV Reader", "Bluetooth SPP", "com.vendor"}));
    EXPECT_EQ(accessory->name(), "Paired 0A");
    for (const auto& [protocol, channel] : std::vector<std::pair<std::string, int>>{
             {accessory->protocolStrings().front(), 5}, {"Bluetooth SPP", 5}, {"com.vendor", 3}}) {
        SCOPED_TRACE(protocol);
        rig.source->channels.clear();
        EXPECT_NE(rig.manager->openSession(accessory, protocol), nullptr);
        EXPECT_EQ(rig.source->channels, std::vector<int>{channel});
    }
    rig.source->channels.clear();
    EXPECT_EQ(rig.manager->openSession(accessory, "HID"), nullptr);
    EXPECT_TRUE(rig.source->channels.empty());
}

// A refused RFCOMM connect is no session, at once: no session that ends later, no disconnect, and the
// reader stays listed as the same object; an object the manager no longer lists gets no connect at all.
TEST_F(RfcommAccessoryManagerTest, OpenSession_ConnectRefused_NoSessionNoDisconnect) {
    Rig rig(scheduler);
    rig.source->paired = {A};
    rig.source->answering[A] = kSppReader;
    scheduler->runUntilIdle();
    auto accessory = rig.listed(A);
    ASSERT_NE(accessory, nullptr);
    rig.source->refuseConnect = true;
    EXPECT_EQ(rig.manager->openSession(accessory, "Bluetooth SPP"), nullptr);
    EXPECT_EQ(rig.source->channels, std::vector<int>{1});
    scheduler->runFor(5s);
    EXPECT_TRUE(rig.announcements.disconnected.empty());
    EXPECT_EQ(rig.listed(A), accessory);
    EXPECT_TRUE(accessory->isConnected());

    auto stale = std::make_shared<Accessory>(accessory->name(), accessory->protocolStrings(),
                                             accessory->connectionID(), A);
    rig.source->channels.clear();
    EXPECT_EQ(rig.manager->openSession(stale, "Bluetooth SPP"), nullptr);
    EXPECT_TRUE(rig.source->channels.empty());
}
