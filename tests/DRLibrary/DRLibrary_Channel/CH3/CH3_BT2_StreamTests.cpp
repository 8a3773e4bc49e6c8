#include "DRLibrary/DRLibrary_Channel/CH3/BT2TestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "Platform/Accessory/RfcommAccessoryManager.h"

#include <sys/socket.h>
#include <unistd.h>

using namespace bt2test;

namespace {

using BT2StreamTest = BT2LinkFixture;

std::vector<std::size_t> sizes(const std::vector<FakeAccessoryDevice::Write>& writes) {
    std::vector<std::size_t> out;
    for (const auto& w : writes) out.push_back(w.data.size());
    return out;
}

Bytes joined(const std::vector<FakeAccessoryDevice::Write>& writes) {
    Bytes out;
    for (const auto& w : writes) out.insert(out.end(), w.data.begin(), w.data.end());
    return out;
}

Bytes counting(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

}  // namespace

// Writes: blocks of at most the block size (0: 100) as the stream has room, all bytes in order whatever
// the room per space event.
TEST_F(BT2StreamTest, SendBTv2Data_BlockSizeAndRoom_AllBytesInOrder) {
    struct Case {
        const char* name;
        std::size_t room;
        int blockSize;
        std::vector<std::size_t> writes;
    };
    const Case cases[] = {
        {"block 0, room as needed", 0, 0, {100, 100, 50}},
        {"block 0, room 100 per event", 100, 0, {100, 100, 50}},
        {"room 30 per event", 30, -1, {30, 30, 30, 30, 30, 30, 30, 30, 10}},
        {"block 64", 0, 64, {64, 64, 64, 58}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = device("Reader", {"com.derov"});
        reader->setOutputSpacePerEvent(c.room);
        connect(reader);
        link->sendBTv2Data(counting(250), c.blockSize);
        scheduler->runFor(1s);
        EXPECT_EQ(sizes(reader->writes()), c.writes);
        EXPECT_EQ(joined(reader->writes()), counting(250));
        link->closeBTv2SessionAndReset();
        reader->disconnect();
        scheduler->runFor(10ms);
    }
}

// A failed write gives error 2 and keeps the connected state; an accessory without the vendor's
// protocol gets nothing.
TEST_F(BT2StreamTest, SendBTv2Data_FailedWriteOrForeignAccessory_Error2OrDropped) {
    auto reader = device("Reader", {"com.derov"});
    connect(reader);
    reader->failNextWrite();
    link->sendBTv2Data(Bytes(20, 1), 0);
    scheduler->runFor(100ms);
    EXPECT_EQ(recorder->errors, (std::vector<int>{2}));
    EXPECT_TRUE(link->isConnectedBTv2Device());
    EXPECT_TRUE(reader->writes().empty());

    link->closeBTv2SessionAndReset();
    auto foreign = device("Speaker", {"com.audio"});
    connect(foreign);
    link->sendBTv2Data(Bytes(20, 1), 0);
    scheduler->runFor(100ms);
    EXPECT_TRUE(foreign->writes().empty());
}

// One bytes-available event holding far more than 1024 bytes reaches the delegate as one piece.
TEST_F(BT2StreamTest, Input_LargeEvent_OnePiece) {
    auto reader = device("Reader", {"com.derov"});
    connect(reader);
    reader->send(counting(5000));
    scheduler->runFor(100ms);
    ASSERT_EQ(recorder->data.size(), 1u);
    EXPECT_EQ(recorder->data[0], counting(5000));
}

// Routing of received bytes by the reader-protocol test and the project code.
TEST_F(BT2StreamTest, Input_Routing_ByProtocolAndProjectCode) {
    struct Case {
        const char* name;
        const char* protocol;
        int code;
        std::size_t length;
        std::vector<Bytes> delivered;
        const char* logLine;
    };
    const Bytes twenty = counting(20);
    const Case cases[] = {
        {"vendor, code 13", "com.derov", 13, 20, {twenty}, nullptr},
        {"vendor, code 7", "com.derov", 7, 5, {counting(5)}, nullptr},
        {"vendor, code 5", "com.derov", 5, 20, {}, "*** Not yet implemented ***"},
        {"foreign, 9 bytes", "com.other", 13, 9, {}, "ERROR - BTv2 - Invalid command format (9519)"},
        {"foreign, 20 bytes", "com.other", 13, 20, {Bytes(twenty.begin() + 8, twenty.end() - 1)}, nullptr},
        {"foreign, code 5", "com.other", 5, 12, {Bytes{8, 9, 10}}, nullptr},
        {"foreign, code 4", "com.other", 4, 12, {}, "*** Not yet implemented ***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->clear();
        recorder->data.clear();
        auto reader = device("Reader", {c.protocol});
        link->setObjDRProjectCode(c.code);
        connect(reader);
        reader->send(counting(c.length));
        scheduler->runFor(100ms);
        EXPECT_EQ(recorder->data, c.delivered);
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
        link->closeBTv2SessionAndReset();
        reader->disconnect();
        scheduler->runFor(10ms);
    }
}

// Input is read only from the session of the accessory connected last: bytes of a closed session are lost.
TEST_F(BT2StreamTest, Input_AfterSessionClosed_NotDelivered) {
    auto reader = device("Reader", {"com.derov"});
    connect(reader);
    reader->send(Bytes(4, 7), {}, 10ms, 50ms);
    link->closeBTv2SessionAndReset();
    scheduler->runFor(1s);
    EXPECT_TRUE(recorder->data.empty());
}

// After the channel layer releases the link, nothing the accessory does reaches the released controller.
TEST_F(BT2StreamTest, ReleaseBTv2Resource_LaterEvents_NotDelivered) {
    auto channel = trovix::CH3_GenericChannelController::sharedController();
    channel->setDRProjectCode(13);  // the link's delegate becomes the channel controller
    link->setDelegate(recorder);
    auto reader = device("Reader", {"com.derov"});
    connect(reader);
    recorder->log.clear();
    channel->releaseBTv2Resource();
    reader->send(Bytes(12, 3));
    reader->failNextWrite();
    link->sendBTv2Data(Bytes(3, 1), 0);
    reader->disconnect();
    scheduler->runFor(1s);
    EXPECT_TRUE(recorder->log.empty());
    EXPECT_NE(trovix::CH3_BT2_GenericBTv2Controller::sharedInstance(), link);  // a fresh one from now on
}

// On a machine without Bluetooth (this CI) the RFCOMM backend lists nothing, so the scan times out, and
// opening a session gives error 0.
TEST_F(BT2StreamTest, RfcommBackend_NoBluetooth_ScanTimesOutOpenGivesError0) {
    const int probe = ::socket(AF_BLUETOOTH, SOCK_STREAM, 3 /* BTPROTO_RFCOMM */);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this machine has Bluetooth";
    }
    platform::AccessoryManager::setSharedAccessoryManager(platform::RfcommAccessoryManager::make());
    link->scanBTv2Device({}, {}, 2);
    scheduler->runFor(3s);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"scanTimeout"}));
    auto session = trovix::CH3_BT2_EADSessionController::sharedController();
    session->setDelegate(link);
    session->setAccessory(std::make_shared<platform::Accessory>(
        "Reader", std::vector<std::string>{"Bluetooth SPP"}, 1, "00:11:22:33:44:55"));
    session->setProtocolString("Bluetooth SPP");
    EXPECT_FALSE(session->openSession());
    EXPECT_EQ(recorder->errors, (std::vector<int>{0}));
}
