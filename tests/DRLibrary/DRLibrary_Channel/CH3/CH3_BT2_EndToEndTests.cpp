/*
 * Drives the classic Bluetooth path from the app's delegate down to a simulated reader and back,
 * with the channel controller as the piece joining them. The fixture sets up virtual time, fake
 * Bluetooth and a fake accessory list, then registers one app object for both channel data and
 * connection events. A test chooses the project code, scripts the reader, connects, and moves the
 * scheduler forward. It then compares what the app received with what the reader recorded.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2Controller.h"
#include "Platform/Accessory/Fake/FakeAccessoryEnvironment.h"
#include "Simulators/SimulatedAccessoryReader.h"

#include <gtest/gtest.h>

using namespace channeltest;
using simulators::SimulatedAccessoryReader;
using simulators::SimulatedReader;

namespace {

// The channel controller is shared by the whole process while the app is new for each test, so
// state left on the link would leak into the next test. SetUp chooses no project code; each test
// sets its own before connecting.
class BT2EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        bluetooth = platform::FakeBluetoothEnvironment::install();
        accessories = platform::FakeAccessoryEnvironment::install();
        app = std::make_shared<OneCommandProtocol>();
        app->overBTv2 = true;
        app->start();
        channel = trovix::CH3_GenericChannelController::sharedController();
        app->channel = channel;
        channel->setDelegate(app);
        channel->setBTv2ScanAndConnectionDelegate(app);
        // Drains work queued during setup, so that a test starts from an idle scheduler.
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        // Needs the scheduler, so the link is released while the fixture still holds it.
        releaseClassicLink(*scheduler);
        platform::BluetoothCentral::setFactory({});
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> bluetooth;
    std::shared_ptr<platform::FakeAccessoryEnvironment> accessories;
    std::shared_ptr<OneCommandProtocol> app;
    std::shared_ptr<trovix::CH3_GenericChannelController> channel;
};

}  // namespace

// Code 13: the accessory reader is scanned and connected, answers the start-up command, and one C11
// command and its acknowledged answer reach the channel controller's delegate, in virtual time.
TEST_F(BT2EndToEndTest, ScanConnectStartUpCommand_Code13_AnswerDeliveredAndAcknowledged) {
    channel->setDRProjectCode(13);
    app->commandData = bytesFromHex("DF0201");
    SimulatedAccessoryReader::Options options;
    options.name = "DEROV Reader 01";
    auto reader = SimulatedAccessoryReader::make(accessories, options);
    const Bytes answer = SimulatedReaderCodec::payloadCommand("8000", bytesFromHex("DF0203AABBCC"));
    // The answer arrives in pieces, so the later comparison with the whole answer also shows that
    // they were joined before delivery.
    reader->script().onCommand("8000").ack().answer(answer, SimulatedReader::Delivery::inPieces({6, 6}));

    channel->scanBTv2Device({"derov"}, {"com.derov", "Bluetooth SPP"}, 30);
    // The first poll comes 1.0 s after the scan starts, so 1.5 s covers exactly one poll and one
    // list.
    scheduler->runFor(1500ms);
    ASSERT_EQ(app->bt2Lists.size(), 1u);
    ASSERT_EQ(app->bt2Lists[0].size(), 1u);
    channel->connectBTv2(Value(app->bt2Lists[0][0]));
    scheduler->runFor(2s);

    EXPECT_EQ(app->count("bt2 connected"), 1);
    EXPECT_TRUE(channel->isConnectedBTv2Device());
    EXPECT_EQ(app->answer, answer);
    EXPECT_TRUE(reader->script().scriptDone());
    EXPECT_TRUE(reader->script().unexpectedCommands().empty());
    const auto frames = reader->script().frames();
    // Start-up is frame 0 and the command frame 1, which leaves one frame, in step with the single
    // acknowledgement checked below.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].kind, SimulatedReader::Frame::Kind::StartUp);
    EXPECT_EQ(frames[1].c11->channelData, SimulatedReaderCodec::payloadCommand("8000", app->commandData));
    EXPECT_TRUE(frames[1].c11->crcOk);
    ASSERT_EQ(reader->script().acknowledgements().size(), 1u);
    EXPECT_EQ(reader->script().acknowledgements()[0].status, 0);
    EXPECT_TRUE(app->events.empty());
}

// Code 7: a 250-byte legacy frame reaches the accessory as 100, 100 and 50 bytes at 0.12, 0.24, 0.36 s,
// and the reader unstuffs it whole.
TEST_F(BT2EndToEndTest, LegacyFrame_Code7_PacedBlocksUnstuffedByReader) {
    channel->setDRProjectCode(7);
    auto reader = SimulatedAccessoryReader::make(accessories);
    reader->script().onCommand("4D");
    channel->connectBTv2(Value(platform::ObjectRef(reader->accessory())));
    scheduler->runFor(1s);
    ASSERT_EQ(app->count("bt2 connected"), 1);
    // Drops whatever connecting wrote, so the sizes and the frame count below cover the legacy
    // frame alone.
    reader->script().clearRecord();
    // Data that needs no escapes, sized so the framed and stuffed frame is 250 bytes.
    Bytes data(243, 0x11);
    const auto start = scheduler->now();
    // The task captures the local data by reference, so it must run before the test body ends; the
    // runFor below sees to that.
    channel->sendAndDecodeThread()->post(
        [&] { channel->sendBTv2Data_OldCmdFormat(Dictionary{{"cCmdID", 0x4D}, {"data", data}}); });
    scheduler->runFor(1s);
    const auto writes = reader->script().writes();
    std::vector<std::size_t> sizes;
    std::vector<double> at;
    Bytes all;
    for (const auto& w : writes) {
        sizes.push_back(w.data.size());
        at.push_back(secondsSince(start, w.at));
        all.insert(all.end(), w.data.begin(), w.data.end());
    }
    ASSERT_EQ(all.size(), 250u);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
    ASSERT_EQ(at.size(), 3u);
    // Virtual time stands still between taking start and running the posted task, so the offsets
    // are exact apart from floating-point rounding.
    EXPECT_NEAR(at[0], 0.12, 1e-6);
    EXPECT_NEAR(at[1], 0.24, 1e-6);
    EXPECT_NEAR(at[2], 0.36, 1e-6);
    const auto frames = reader->script().frames();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_TRUE(frames[0].unstuffed);
    EXPECT_EQ(frames[0].bytes, all);
    EXPECT_TRUE(reader->script().scriptDone());
}

// On cue the reader refuses the session (error 0) or drops the link (disconnected, list refreshed).
TEST_F(BT2EndToEndTest, ReaderCues_RefuseOrDrop_ErrorOrDisconnect) {
    channel->setDRProjectCode(13);
    auto reader = SimulatedAccessoryReader::make(accessories);
    reader->refuseSessions(true);
    channel->connectBTv2(Value(platform::ObjectRef(reader->accessory())));
    scheduler->runFor(1s);
    EXPECT_EQ(app->count("bt2 error 0"), 1);
    EXPECT_EQ(app->count("bt2 connected"), 0);
    // The same accessory is tried again, which shows that a refused session does not block a later
    // connect. The event counts are cumulative, so 0 becomes 1.
    reader->refuseSessions(false);
    channel->connectBTv2(Value(platform::ObjectRef(reader->accessory())));
    scheduler->runFor(1s);
    EXPECT_EQ(app->count("bt2 connected"), 1);
    reader->dropLink();
    scheduler->runFor(100ms);
    EXPECT_FALSE(channel->isConnectedBTv2Device());
    // Calling back() on an empty vector is undefined, so this must stop the test first. The last
    // list is empty because the only accessory has gone.
    ASSERT_FALSE(app->bt2Lists.empty());
    EXPECT_TRUE(app->bt2Lists.back().empty());
}
