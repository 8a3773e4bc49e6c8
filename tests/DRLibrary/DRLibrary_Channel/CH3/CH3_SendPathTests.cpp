#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include <gtest/gtest.h>

using namespace channeltest;
using simulators::SimulatedReader;

namespace {

using SendPathTest = ChannelFixture;

struct Seen {
    std::vector<std::size_t> sizes;
    std::vector<std::string> characteristics;
    std::vector<bool> withResponse;
    std::vector<double> at;
};

Seen seen(const SimulatedReader& reader, platform::TimePoint start) {
    Seen s;
    for (const auto& w : reader.writes()) {
        s.sizes.push_back(w.data.size());
        s.characteristics.push_back(w.characteristic);
        s.withResponse.push_back(w.withResponse);
        s.at.push_back(secondsSince(start, w.at));
    }
    return s;
}

Dictionary raw(std::size_t length) {
    return Dictionary{{"isSendBT4DataWithoutCommandProtocol", true}, {"data", Bytes(length, 0x5A)}};
}

}  // namespace

// Block sizes, write modes and pacing of the Bluetooth LE writes, as the reader receives them.
TEST_F(SendPathTest, SendBTv4Data_BlocksModesPacing_SeenByReader) {
    struct Case {
        const char* name;
        Dictionary extra;
        std::vector<std::string> characteristics;  // empty: no FFA3
        std::size_t length;
        std::vector<std::size_t> sizes;
        std::string characteristic;
        bool withResponse;
        std::vector<double> at;
    };
    const std::vector<std::string> all{"FFA2", "FFA3", "FFA1"};
    const Case cases[] = {
        {"default", {}, all, 40, {18, 18, 4}, "FFA2", true, {0, 0, 0}},
        {"block 20", {{"BT4ChannelBlockSize", 20}}, all, 45, {20, 20, 5}, "FFA2", true, {0, 0, 0}},
        {"without response", {{"isWithResponse", false}}, all, 36, {18, 18}, "FFA3", false, {0, 0}},
        {"paced",
         {{"isWithResponse", false}, {"writeValueDelay", 0.05}},
         all,
         45,
         {18, 18, 9},
         "FFA3",
         false,
         {0.05, 0.10, 0.15}},
        {"no FFA3", {{"isWithResponse", false}}, {"FFA2", "FFA1"}, 20, {18, 2}, "FFA2", true, {0, 0}},
        // The link comes up through "FFA3" and "FFA1", so the writes go there, also when asked with response.
        {"no FFA2", {}, {"FFA3", "FFA1"}, 40, {18, 18, 4}, "FFA3", false, {0, 0, 0}},
        {"block 0", {{"BT4ChannelBlockSize", 0}}, all, 20, {}, "", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedReader::Options options;
        options.characteristics = c.characteristics;
        auto reader = connectedReader(13, options);
        Dictionary dict = raw(c.length);
        dict.merge(c.extra);
        const auto start = scheduler->now();
        controller->sendAndDecodeThread()->post([&] { controller->sendBTv4Data(dict); });
        scheduler->runFor(1s);
        const Seen s = seen(*reader, start);
        EXPECT_EQ(s.sizes, c.sizes);
        for (std::size_t k = 0; k < s.sizes.size(); ++k) {
            EXPECT_EQ(s.characteristics[k], c.characteristic);
            EXPECT_EQ(s.withResponse[k], c.withResponse);
            EXPECT_NEAR(s.at[k], c.at[k], 1e-6);
        }
        controller->disconnectBT4_CH();
        scheduler->runFor(1s);
        environment->removeDevice(reader->device());
    }
}

// A reader without "FFA2" (link up through "FFA3" and "FFA1") gets the command without response and
// answers it.
TEST_F(SendPathTest, SendBTv4Data_ReaderWithoutFFA2_CommandWrittenOnFFA3AndAnswered) {
    SimulatedReader::Options options;
    options.characteristics = {"FFA3", "FFA1"};
    auto reader = connectedReader(13, options);
    const Bytes answer = SimulatedReaderCodec::payloadCommand("8000", bytesFromHex("DF0201"));
    reader->onCommand("8000").ack().answer(answer);
    controller->sendAndDecodeThread()->post([&] {
        controller->sendBTv4Data(
            Dictionary{{"apiCommandID", "8000"}, {"apiCommandData", bytesFromHex("DF0101")}, {"cCommandStatus", 0}});
    });
    scheduler->runFor(1s);
    ASSERT_EQ(reader->commands().size(), 1u);
    EXPECT_TRUE(reader->commands()[0].crcOk);
    for (const auto& w : reader->writes()) {
        EXPECT_EQ(w.characteristic, "FFA3");
        EXPECT_FALSE(w.withResponse);
    }
    EXPECT_TRUE(reader->scriptDone());
    const auto records = protocol->c11Records();
    ASSERT_EQ(records.size(), 2u);  // the reader's channel ACK, then its answer
    EXPECT_EQ(records[1].bytes("channelData").value(), answer);
}

// Under a project code outside 2, 7 and 13 a write without response is one write of the whole data.
TEST_F(SendPathTest, SendWithoutResponse_OtherProjectCode_OneWholeWrite) {
    auto reader = connectedReader(13);
    auto service = trovix::CH3_BT4_GenericBTv4Controller::sharedInstance()->objPeripheralService();
    service->setObjDRProjectCode(4);
    controller->sendBTv4Data(Dictionary{
        {"isSendBT4DataWithoutCommandProtocol", true}, {"data", Bytes(45, 0x01)}, {"isWithResponse", false}});
    scheduler->runFor(1s);
    ASSERT_EQ(reader->writes().size(), 1u);
    EXPECT_EQ(reader->writes()[0].data.size(), 45u);
    EXPECT_EQ(reader->writes()[0].characteristic, "FFA3");
}

// Nothing is written before the link is up or after it is gone.
TEST_F(SendPathTest, SendBTv4Data_NoLink_WritesNothing) {
    controller->setDRProjectCode(13);
    auto reader = addReader();
    controller->sendBTv4Data(raw(10));
    ASSERT_TRUE(connect(reader));
    reader->device()->disconnect();
    scheduler->runFor(1s);
    controller->sendBTv4Data(raw(10));
    scheduler->runFor(1s);
    EXPECT_TRUE(reader->writes().empty());
}

// The current protocol's frames on Bluetooth LE: a C11 command, the start-up command raw, the Init "P"
// stuffed with one dummy byte inside; audio state 2 after each.
TEST_F(SendPathTest, SendBTv4Data_CurrentProtocolForms_AsTheReaderDecodes) {
    auto reader = connectedReader(13);
    protocol->audioStates.clear();
    const Bytes tlv = bytesFromHex("DF0101");
    controller->sendBTv4Data(Dictionary{{"apiCommandID", "8000"}, {"apiCommandData", tlv}, {"cCommandStatus", 0}});
    controller->sendBTv4Data(
        Dictionary{{"apiCommandID", "55"}, {"apiCommandData", bytesFromHex(SimulatedReaderCodec::kStartUpCommandHex)}});
    controller->sendBTv4Data(Dictionary{{"apiCommandID", "50"}, {"apiCommandData", bytesFromHex("0102")}});
    scheduler->runFor(1s);
    const auto frames = reader->frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].bytes, SimulatedReaderCodec::c11Frame(SimulatedReaderCodec::payloadCommand("8000", tlv)));
    EXPECT_TRUE(frames[0].c11->crcOk);
    EXPECT_EQ(frames[1].kind, SimulatedReader::Frame::Kind::StartUp);
    ASSERT_EQ(frames[2].kind, SimulatedReader::Frame::Kind::Stuffed);
    Bytes init = SimulatedReaderCodec::c05Frame(0x50, 0x80, bytesFromHex("0102"));
    init.push_back(0x00);
    EXPECT_EQ(frames[2].unstuffed, init);
    EXPECT_EQ(protocol->audioStates, (std::vector<int>{2, 2, 2}));
}

// Legacy sends on Bluetooth LE: stuffed under code 7 (the start-up command 55 never); under codes 11 and
// 12 the legacy dispatcher frames nothing, so nothing reaches the reader and the send does not wait.
TEST_F(SendPathTest, LegacySendBTv4Data_ByProjectCode_AsTheReaderSees) {
    auto reader = connectedReader(7);
    controller->sendBTv4Data(0x4D, false, bytesFromHex("0102"));
    controller->sendBTv4Data(0x55, false, bytesFromHex(SimulatedReaderCodec::kStartUpCommandHex));
    scheduler->runFor(1s);
    auto frames = reader->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].unstuffed, SimulatedReaderCodec::c05Frame(0x4D, 0x00, bytesFromHex("0102")));
    EXPECT_EQ(frames[1].kind, SimulatedReader::Frame::Kind::StartUp);

    for (int code : {11, 12}) {
        SCOPED_TRACE(code);
        reader->clearRecord();
        controller->setDRProjectCode(code);
        protocol->audioStates.clear();
        controller->sendBTv4Data(0x4D, false, bytesFromHex("0102"), 0, true, nullptr);
        controller->sendBTv4Data(0xF1, false, Bytes{0x01}, 0, true, nullptr);
        scheduler->runFor(1s);
        EXPECT_TRUE(reader->writes().empty());
        EXPECT_EQ(protocol->audioStates, (std::vector<int>{2, 2}));
        EXPECT_EQ(protocol->count("didWriteData"), 0);  // the empty frame ends the send first
        EXPECT_FALSE(controller->isWritingValueBlock());
    }
}
