#include "Platform/Accessory/RfcommAccessoryManager.h"

#include "Platform/Accessory/RfcommStreams.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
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

}  // namespace

// Service records built in memory map to protocol strings and channels: service names, "Bluetooth SPP" for
// a Serial Port record, records without RFCOMM left out, bytes that are no record refused.
TEST(RfcommAccessoryManagerTest, SdpRecords_InMemory_ProtocolStringsAndChannels) {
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
              (std::vector<std::string>{"com.derov", "DEROV Reader", "Bluetooth SPP"}));
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol(records, "com.derov"), 3);
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol(records, "Bluetooth SPP"), 1);
    EXPECT_EQ(RfcommAccessoryManager::channelForProtocol(records, "HID"), -1);
    EXPECT_TRUE(RfcommAccessoryManager::protocolStringsForRecords({*l2capOnly}).empty());

    EXPECT_FALSE(RfcommAccessoryManager::serviceRecordFromSdpBytes(Bytes{0x35, 0x09, 0x09}));  // truncated
    EXPECT_FALSE(RfcommAccessoryManager::serviceRecordFromSdpBytes(Bytes{0x08, 0x01}));        // no sequence
    EXPECT_FALSE(RfcommAccessoryManager::serviceRecordFromSdpBytes({}));
}

// The session's streams over a socketpair: partial writes, room reported again once the far side reads,
// bytes read, and a hang-up giving the end and one disconnect.
TEST(RfcommAccessoryManagerTest, SessionOverSocketpair_PartialWritesAndHangUp) {
    auto scheduler = platform::VirtualScheduler::install();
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
TEST(RfcommAccessoryManagerTest, NoBluetoothInKernel_EmptyListNoSessionOneLogLine) {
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
