#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"

#include <gtest/gtest.h>

using namespace channeltest;
using simulators::SimulatedReader;
using Delivery = simulators::SimulatedReader::Delivery;
using Keys = trovix::CH3_ReceivedFrameDictionary;

namespace {

using ReceivePathTest = ChannelFixture;

// A stuffed legacy answer 4D with `dataHex` as the reader would send it.
Bytes stuffedAnswer(const std::string& dataHex) {
    return SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x4D, 0x00, bytesFromHex(dataHex)));
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Code 7 over Bluetooth LE: a stuffed frame in three pieces is delivered once, when the last piece arrives.
TEST_F(ReceivePathTest, AABB_FrameInThreePieces_DeliveredOnceOnLastPiece) {
    auto reader = connectedReader(7);
    const Bytes frame = stuffedAnswer("0102AA03");
    const auto start = scheduler->now();
    reader->send(frame, Delivery::inPieces({4, 4}, 20ms));
    scheduler->runFor(30ms);  // two pieces in
    EXPECT_TRUE(protocol->legacy.empty());
    scheduler->runFor(1s);
    ASSERT_EQ(protocol->legacy.size(), 1u);
    EXPECT_EQ(hexFromBytes(protocol->legacy[0].data), "0102AA03");
    EXPECT_EQ(protocol->legacy[0].cmdID, 0x4D);
    // The last piece leaves the reader 40 ms after the first (plus the central's 5 ms).
    EXPECT_NEAR(secondsSince(start, protocol->legacy[0].at), 0.045, 1e-6);
}

// A frame is complete only when its final BB is not escaped; an escaped one waits and is looked at again.
TEST_F(ReceivePathTest, AABB_EndOfFrame_CompleteOnlyWhenBBNotEscaped) {
    controller->setDRProjectCode(7);
    struct Case {
        const char* buffer;
        bool completeAtOnce;
        bool keptAfterChecks;
    };
    const Case cases[] = {
        {"AA0102BB", true, false},
        {"AA01CCCCBB", true, false},     // an escaped CC, then the end
        {"AA01CCCCCCBB", false, false},  // escaped CC, escaped BB: not yet; the 0.15 s check takes it
        {"AA01CCBB", false, true},       // an escaped BB: kept, looked at every 0.15 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        controller->clearTempReceivedBTData();
        controller->handleAnalyseByteStuffingData_AABB(Value(bytesFromHex(c.buffer)));
        EXPECT_EQ(controller->tempReceivedBTData().empty(), c.completeAtOnce);
        scheduler->runFor(500ms);
        EXPECT_EQ(!controller->tempReceivedBTData().empty(), c.keptAfterChecks);
    }
    // Input that does not start a frame is dropped.
    controller->clearTempReceivedBTData();
    controller->handleAnalyseByteStuffingData_AABB(Value(bytesFromHex("01AA02BB")));
    EXPECT_TRUE(controller->tempReceivedBTData().empty());
}

// Two stuffed frames in one piece are split and both delivered, also when one holds "BBAA" off a byte boundary.
TEST_F(ReceivePathTest, AABB_TwoFramesInOnePiece_SplitOnlyAtByteBoundaries) {
    auto reader = connectedReader(7);
    struct Case {
        const char* name;
        std::string first, second;
    };
    const Case cases[] = {
        {"plain", "01", "02"},
        // 0B BA A0: the hex text holds "BBAA" at an odd place, after the real boundary...
        {"odd BBAA after the boundary", "01", "0BBAA0"},
        // ...or before it.
        {"odd BBAA before the boundary", "0BBAA0", "02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        protocol->legacy.clear();
        reader->send(concat(stuffedAnswer(c.first), stuffedAnswer(c.second)));
        scheduler->runFor(1s);
        ASSERT_EQ(protocol->legacy.size(), 2u);
        EXPECT_EQ(hexFromBytes(protocol->legacy[0].data), c.first);
        EXPECT_EQ(hexFromBytes(protocol->legacy[1].data), c.second);
    }
}

// Code 7 frame errors: CRC errors give event 12, length errors 13; the "other" state gives 14.
TEST_F(ReceivePathTest, LegacyFrameErrors_Reported_AsEvents12To14) {
    auto reader = connectedReader(7);
    Bytes badCrc = SimulatedReaderCodec::c05Frame(0x4D, 0x00, bytesFromHex("0102"));
    badCrc.back() ^= 0x01;
    reader->send(SimulatedReaderCodec::stuff(badCrc));
    scheduler->runFor(1s);
    reader->send(SimulatedReaderCodec::stuff(bytesFromHex("F14D00")));  // a 3-byte acknowledgement
    scheduler->runFor(1s);
    controller->objValidateSignalResult()->TriggerKvo_ValidateFinished(trovix::CH3_ValidationState_OtherError);
    EXPECT_EQ(protocol->events, (std::vector<int>{12, 13, 14}));
    EXPECT_TRUE(protocol->legacy.empty());
}

// Code 13: pieces of 3 and 9 bytes of a 12-byte frame are held until the 12th byte; the rest waits; 1.4 s of
// silence empties the buffer.
TEST_F(ReceivePathTest, C11_PiecesOf3And9_HeldUntilTwelfthByte) {
    auto reader = connectedReader(13);
    const Bytes frame = SimulatedReaderCodec::c11Frame(SimulatedReaderCodec::payloadCommand("8001", Bytes{0x55}));
    ASSERT_EQ(frame.size(), 12u);
    reader->send(concat(frame, Bytes{0x00, 0x00}), Delivery::inPieces({3}, 50ms));
    scheduler->runFor(30ms);
    EXPECT_TRUE(protocol->c11Records().empty());
    EXPECT_EQ(controller->tempReceivedBTData().size(), 3u);
    scheduler->runFor(30ms);
    ASSERT_EQ(protocol->c11Records().size(), 1u);
    EXPECT_EQ(protocol->c11Records()[0].bytes(Keys::wholeReceivedData).value(), frame);
    EXPECT_EQ(protocol->recordQueues[0], "sendAndDecodeThread");
    EXPECT_EQ(controller->tempReceivedBTData().size(), 2u);  // beyond the frame: kept for the next one
    scheduler->runFor(1390ms);
    EXPECT_EQ(controller->tempReceivedBTData().size(), 2u);
    scheduler->runFor(20ms);
    EXPECT_TRUE(controller->tempReceivedBTData().empty());
}

// Code 13 answers as the reader may send them: in three pieces, twice, two in one piece, with a bad CRC, not at all.
TEST_F(ReceivePathTest, C11_Deliveries_EachFrameOnceAsSent) {
    auto reader = connectedReader(13);
    const Bytes payloadA = SimulatedReaderCodec::payloadCommand("8001", bytesFromHex("DF0101"));
    const Bytes payloadB = SimulatedReaderCodec::payloadCommand("8002", bytesFromHex("DF0202"));
    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<Bytes> channelData;
        int crcErrors;
    };
    const Case cases[] = {
        {"three pieces",
         [&] {
             reader->sendFrame(payloadA, Delivery::inPieces({5, 5}));
         },
         {payloadA},
         0},
        {"duplicated", [&] { reader->sendFrame(payloadA, Delivery::duplicated()); }, {payloadA, payloadA}, 0},
        {"two in one piece",
         [&] {
             reader->send(concat(SimulatedReaderCodec::c11Frame(payloadA), SimulatedReaderCodec::c11Frame(payloadB)));
         },
         {payloadA, payloadB},
         0},
        {"bad CRC", [&] { reader->sendFrame(payloadA, Delivery::badCrc()); }, {}, 1},
        {"not at all", [&] { reader->sendFrame(payloadA, Delivery::none()); }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        protocol->records.clear();
        c.send();
        scheduler->runFor(2s);
        std::vector<Bytes> got;
        int crcErrors = 0;
        for (const auto& r : protocol->records) {
            if (r.contains(Keys::channelData)) got.push_back(r.bytes(Keys::channelData).value());
            if (r.textOr(Keys::ChannelValidationError) == Keys::ChannelValidationError_Crc) ++crcErrors;
        }
        EXPECT_EQ(got, c.channelData);
        EXPECT_EQ(crcErrors, c.crcErrors);
        EXPECT_TRUE(protocol->events.empty());  // C11 errors are records, never events
    }
}

// The start-up answer where a new frame may begin: at the start of a piece (checked at once, on the
// link's queue), after a whole frame in the same piece, or cut into two pieces (both found while the
// pieces are put together, on the send-and-decode thread).
TEST_F(ReceivePathTest, StartUpAnswer_WhereAFrameMayBegin_Recognised) {
    auto reader = connectedReader(13);
    const Bytes startUp = bytesFromHex(SimulatedReaderCodec::kStartUpAnswerHex);
    const Bytes ack = SimulatedReaderCodec::channelAck(0);
    struct Case {
        const char* name;
        Bytes bytes;
        Delivery delivery;
        std::vector<std::string> kinds;
        std::string queue;  // of the start-up record
    };
    const Case cases[] = {
        {"whole piece", startUp, Delivery::whole(), {"startUp"}, trovix::CH3_BT4_Discovery::kCentralQueueName},
        {"followed by a frame", concat(startUp, ack), Delivery::whole(), {"startUp", "frame"},
         trovix::CH3_BT4_Discovery::kCentralQueueName},
        {"after a frame", concat(ack, startUp), Delivery::whole(), {"frame", "startUp"}, "sendAndDecodeThread"},
        {"in two pieces", startUp, Delivery::inPieces({4}), {"startUp"}, "sendAndDecodeThread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        protocol->records.clear();
        protocol->recordQueues.clear();
        reader->send(c.bytes, c.delivery);
        scheduler->runFor(2s);
        std::vector<std::string> kinds;
        for (std::size_t k = 0; k < protocol->records.size(); ++k) {
            const bool isStartUp = protocol->records[k].boolean(Keys::SwitchAPI_isBT0x66StartUpResponse).valueOr(false);
            kinds.push_back(isStartUp ? "startUp" : protocol->records[k].contains(Keys::channelData) ? "frame" : "?");
            if (isStartUp) {
                EXPECT_EQ(protocol->recordQueues[k], c.queue);
            }
        }
        EXPECT_EQ(kinds, c.kinds);
    }
}

// The ten bytes of the start-up answer inside a current-protocol answer (whole, at an odd nibble, or at
// the start of a later piece) are answer data: the frame is delivered as it is, and no start-up answer.
TEST_F(ReceivePathTest, StartUpBytesInsideAnswer_FrameDelivered_NoStartUpAnswer) {
    auto reader = connectedReader(13);
    const std::string tenBytes = SimulatedReaderCodec::kStartUpAnswerHex;
    const Bytes aligned = SimulatedReaderCodec::payloadCommand("8001", bytesFromHex("DF010A" + tenBytes));
    // 16 60 70 03 F0 00 00 3E 80 1B D0: its hex text holds the answer from the second digit on.
    const Bytes oddNibble = SimulatedReaderCodec::payloadCommand("8001", bytesFromHex("DF010B1" + tenBytes + "0"));
    struct Case {
        const char* name;
        Bytes channelData;
        Delivery delivery;
    };
    const Case cases[] = {
        {"in one piece", aligned, Delivery::whole()},
        {"at an odd nibble", oddNibble, Delivery::whole()},
        // C11 header 4, payload header 5, tag and length 3: the second piece begins with the ten bytes.
        {"at the start of a piece", aligned, Delivery::inPieces({12})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        protocol->records.clear();
        reader->sendFrame(c.channelData, c.delivery);
        scheduler->runFor(2s);
        ASSERT_EQ(protocol->records.size(), 1u);
        EXPECT_FALSE(protocol->records[0].contains(Keys::SwitchAPI_isBT0x66StartUpResponse));
        EXPECT_EQ(protocol->records[0].bytes(Keys::channelData).valueOr({}), c.channelData);
    }
}

// Code 13: a stuffed legacy start-up answer that arrives in several notifications waits for its closing
// byte (an escaped BB inside does not end it) and is delivered whole; what follows it is the next frame.
TEST_F(ReceivePathTest, C11_StuffedLegacyAnswerInPieces_DeliveredWhole) {
    auto reader = connectedReader(13);
    const Bytes initAnswer = SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x51, 0x00, bytesFromHex("01BB02")));
    const Bytes initAck = SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0xF1, 0x00, bytesFromHex("5000")));
    ASSERT_EQ(hexFromBytes(Bytes(initAck.begin(), initAck.begin() + 3)), "AAF150");
    const Bytes ack = SimulatedReaderCodec::channelAck(0);
    for (const Bytes& answer : {initAnswer, initAck}) {
        SCOPED_TRACE(hexFromBytes(answer));
        protocol->records.clear();
        reader->send(concat(answer, ack), Delivery::inPieces({3, 4}, 20ms));
        scheduler->runFor(2s);
        ASSERT_EQ(protocol->records.size(), 2u);
        EXPECT_TRUE(protocol->records[0].boolean(Keys::SwitchAPI_isReceivedOldFirmwareCommand).valueOr(false));
        EXPECT_EQ(protocol->records[0].bytes(Keys::SwitchAPI_OldCommandData).valueOr({}), answer);
        EXPECT_EQ(protocol->records[1].signedInteger(Keys::channelDataLength).valueOr(-1), 0);
    }
    // One that never closes is forgotten after 1.4 s of silence; the next frame is taken as it comes.
    protocol->records.clear();
    reader->send(Bytes(initAnswer.begin(), initAnswer.end() - 1));
    scheduler->runFor(1500ms);
    EXPECT_TRUE(controller->tempReceivedBTData().empty());
    reader->send(ack);
    scheduler->runFor(1s);
    ASSERT_EQ(protocol->records.size(), 1u);
    EXPECT_EQ(protocol->records[0].signedInteger(Keys::channelDataLength).valueOr(-1), 0);
}

// Code 7: when the reader pauses after the start of a second frame, the first is delivered at the
// 0.15 s check and the unfinished second one waits for its end.
TEST_F(ReceivePathTest, AABB_PauseInsideSecondFrame_BothDelivered) {
    auto reader = connectedReader(7);
    const Bytes first = stuffedAnswer("01");
    const Bytes second = stuffedAnswer("0203");
    reader->send(concat(first, second), Delivery::inPieces({first.size() + 3}, 400ms));
    scheduler->runFor(200ms);
    ASSERT_EQ(protocol->legacy.size(), 1u);
    EXPECT_EQ(hexFromBytes(protocol->legacy[0].data), "01");
    scheduler->runFor(1s);
    ASSERT_EQ(protocol->legacy.size(), 2u);
    EXPECT_EQ(hexFromBytes(protocol->legacy[1].data), "0203");
    EXPECT_TRUE(controller->tempReceivedBTData().empty());
}
