#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include <gtest/gtest.h>

using namespace channeltest;
using simulators::SimulatedReader;

namespace {

using EndToEndTest = ChannelFixture;

}  // namespace

// Scan, connect, start-up exchange, one C11 command to the reader and its answer back, acknowledged,
// all in virtual time.
TEST_F(EndToEndTest, ScanConnectStartUpCommand_AnswerDeliveredAndAcknowledged) {
    auto app = std::make_shared<OneCommandProtocol>();
    app->channel = controller;
    app->commandData = bytesFromHex("DF0201");
    app->start();
    controller->setDelegate(app);
    controller->setBTv4ScanAndConnectionDelegate(app);
    controller->setDRProjectCode(13);

    auto reader = addReader();
    const Bytes answer = SimulatedReaderCodec::payloadCommand("8000", bytesFromHex("DF0203AABBCC"));
    reader->onCommand("8000").ack().answer(answer, SimulatedReader::Delivery::inPieces({6, 6}));

    controller->scanBTv4Devices({""}, 60, 0, 1.0f);
    scheduler->runFor(500ms);
    ASSERT_FALSE(app->foundLists.empty());
    const auto found = app->foundLists.back();
    ASSERT_EQ(found.size(), 1u);
    controller->stopScanBTv4();
    const auto started = scheduler->now();
    controller->connectBTv4(Value(found.front()), 10, 5);
    scheduler->runFor(2s);

    EXPECT_EQ(app->connected, 1);
    EXPECT_TRUE(reader->notificationsOn());
    EXPECT_EQ(app->answer, answer);
    EXPECT_EQ(app->answerQueue, "sendAndDecodeThread");
    EXPECT_TRUE(reader->scriptDone());
    EXPECT_TRUE(reader->unexpectedCommands().empty());

    // The reader saw: the start-up command, the command with its data, and the host's ACK of the answer.
    const auto frames = reader->frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].kind, simulators::SimulatedReader::Frame::Kind::StartUp);
    EXPECT_EQ(frames[1].c11->channelData, SimulatedReaderCodec::payloadCommand("8000", app->commandData));
    EXPECT_TRUE(frames[1].c11->crcOk);
    ASSERT_EQ(reader->acknowledgements().size(), 1u);
    EXPECT_EQ(reader->acknowledgements()[0].status, 0);
    EXPECT_TRUE(reader->acknowledgements()[0].crcOk);
    // The whole exchange took well under a second of virtual time.
    EXPECT_LT(secondsSince(started, reader->writes().back().at), 1.0);
    EXPECT_TRUE(app->events.empty());
    EXPECT_TRUE(app->errors.empty());
}
