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

// The start-up answer is recognised anywhere in a piece and checked at once, on the link's queue.
TEST_F(ReceivePathTest, StartUpAnswer_InsideLongerPiece_RecognisedOnLinkQueue) {
    auto reader = connectedReader(13);
    reader->send(
        bytesFromHex("0102"
                     "6607003F000003E801BD"
                     "03"));
    scheduler->runFor(1s);
    ASSERT_EQ(protocol->records.size(), 1u);
    EXPECT_TRUE(protocol->records[0].boolean(Keys::SwitchAPI_isBT0x66StartUpResponse).value());
    EXPECT_EQ(protocol->recordQueues[0], trovix::CH3_BT4_Discovery::kCentralQueueName);
}
