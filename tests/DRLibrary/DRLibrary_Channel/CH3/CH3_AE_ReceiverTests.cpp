#include "DRLibrary/DRLibrary_Channel/CH3/AudioTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderRelay.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterRealTimeDecoder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterState.h"
#include "Platform/App/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace audiotest;
using trovix::CH3_AE_DecoderController;
using trovix::CH3_AE_DecoderRelay;
using trovix::CH3_AE_ManchesterRealTimeDecoder;
using trovix::CH3_AE_ManchesterState;

namespace {

// Feeds bytes to a length-framed state bit by bit; answers after how many
// bytes a packet was ready (0: none) and the packet.
struct Fed {
    int readyAfter = 0;
    Bytes packet;
};

Fed feedState(const Bytes& bytes) {
    CH3_AE_ManchesterState state;
    state.SetEndDetectingMethod(1);
    state.ChangeState(1);
    state.ChangeState(2);
    Fed fed;
    for (std::size_t i = 0; i < bytes.size() && !fed.readyAfter; ++i) {
        for (int m = 7; m >= 0; --m) state.ReceiveBit((bytes[i] >> m) & 1);
        if (state.packetReady()) {
            fed.readyAfter = static_cast<int>(i) + 1;
            std::uint8_t out[2048];
            const int n = state.GetPacket(out, 2000);
            fed.packet.assign(out, out + n);
        }
    }
    return fed;
}

Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void feed(CH3_AE_DecoderController& c, const std::vector<std::int16_t>& samples) {
    for (std::size_t i = 0; i < samples.size(); i += 512)
        c.decodeSignal(std::min<std::size_t>(512, samples.size() - i), samples.data() + i);
}

}  // namespace

// Length framing: the first byte picks the header and where the length is; a length of 0xFFFF counts
// 2,000; a first byte outside the table drops the packet; a packet shorter than five bytes completes at
// its fifth.
TEST(CH3_AE_ManchesterStateTest, LengthFraming_FirstByteTable_CompletesAtHeaderPlusLength) {
    struct Case {
        const char* name;
        Bytes bytes;
        int readyAfter;
        std::size_t length;
    };
    const Case cases[] = {
        {"0x15 03 00", platform::bytesFromHex("150300AABBCCDDEE"), 7, 7},
        {"0x30", platform::bytesFromHex("3003000102030405"), 0, 0},
        {"0x55", platform::bytesFromHex("55000200000011223344"), 8, 8},
        {"0xF1 L=0", platform::bytesFromHex("F100AABBCC"), 5, 3},
        {"0xF2 L=2", platform::bytesFromHex("F202000011223344"), 6, 6},
        {"0xFFFF", concat(platform::bytesFromHex("15FFFF00"), repeat(2000, 0x5A)), 2004, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fed = feedState(c.bytes);
        EXPECT_EQ(fed.readyAfter, c.readyAfter);
        EXPECT_EQ(fed.packet.size(), c.length);
        if (c.length) {
            EXPECT_EQ(fed.packet[0], c.bytes[0]);
        }
    }
    // 2,003 bytes of a 0xFFFF packet are not yet a packet.
    EXPECT_EQ(feedState(concat(platform::bytesFromHex("15FFFF00"), repeat(1999, 0x5A))).readyAfter, 0);
}

// A Manchester answer through the whole signal path: 64 preamble bits, the start, the bytes; the
// length-framed packet comes out whole at each rate, and the start and end are recorded in order.
TEST(CH3_AE_ManchesterDecoderTest, DecodeSignal_ManchesterAnswerAtEachRate_PacketAndEvents) {
    const Bytes packet = platform::bytesFromHex("150500C1C2C3C4C5C6");
    for (double rate : {7350.0, 4000.0, 2000.0}) {
        SCOPED_TRACE(rate);
        CH3_AE_DecoderRelay relay;
        CH3_AE_DecoderController decoder(&relay);
        decoder.SetDataRate(rate);
        feed(decoder, manchester(packet, rate));
        EXPECT_EQ(platform::hexFromBytes(decoder.getSignalResult()), platform::hexFromBytes(packet));
        EXPECT_EQ(relay.drain(), 2);  // start, end
    }
}

// Four results before a read: the fourth overwrites the oldest and is counted; the next read logs two
// errors and gives nothing, then the three newest come oldest first.
TEST(CH3_AE_ManchesterDecoderTest, GetSignalResult_FourUnread_TwoErrorsThenNewestThreeOldestFirst) {
    auto log = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(log);
    CH3_AE_DecoderRelay relay;
    CH3_AE_DecoderController decoder(&relay);
    decoder.SetDataRate(4000);
    for (int i = 1; i <= 4; ++i) feed(decoder, manchester(Bytes{0xF1, 0x01, static_cast<std::uint8_t>(i), 0, 0}, 4000));
    EXPECT_EQ(decoder.unreadResults(), 4);
    relay.drain();
    EXPECT_EQ(countLogged(*log, "ERROR - AE index out of range 1"), 1);
    EXPECT_TRUE(decoder.getSignalResult().empty());
    EXPECT_TRUE(logged(*log, "ERROR - AE index out of range 6"));
    EXPECT_TRUE(logged(*log, "ERROR - AE index out of range 7"));
    for (int expected : {2, 3, 4}) {
        auto r = decoder.getSignalResult();
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[2], expected);
    }
    EXPECT_TRUE(decoder.getSignalResult().empty());
    platform::Log::removeDestination(log);
}

// The relay posts the decoder's start and end on the default center when drained, in order, and only
// then; nothing is posted from the feeding call itself.
TEST(CH3_AE_ManchesterDecoderTest, Relay_StartAndEnd_PostedInOrderWhenDrained) {
    std::vector<std::string> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto t1 = center.addObserverForName("kNotif_SignalStart_AE", [&](const platform::Notification&) { seen.push_back("start"); });
    auto t2 = center.addObserverForName("kNotif_SignalEnd_AE", [&](const platform::Notification&) { seen.push_back("end"); });
    CH3_AE_DecoderRelay relay;
    CH3_AE_DecoderController decoder(&relay);
    decoder.SetDataRate(7350);
    feed(decoder, manchester(platform::bytesFromHex("F101110000"), 7350));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(relay.drain(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "end"}));
    center.removeObserver(t1);
    center.removeObserver(t2);
}

// Glitch removal: at 7,350 bit/s no spike is flattened; at 4,000 both one- and two-sample spikes are
// (seen as no edge at all in idle, where the slicer works on the raw samples).
TEST(CH3_AE_ManchesterDecoderTest, GlitchRemoval_ByRate_SpikesFlattenedOnlyBelowLimits) {
    struct Case {
        int rate;
        int width;
        bool flattened;
    };
    const Case cases[] = {{7350, 1, false}, {7350, 2, false}, {4000, 1, true}, {4000, 2, true}, {5000, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " width " + std::to_string(c.width));
        // A first edge so that the decoder has its time mark, then quiet low samples and the spike.
        std::vector<std::int16_t> s(100, 1000);
        s.resize(200, -1000);
        std::vector<std::int16_t> spike(static_cast<std::size_t>(c.width), 1000);
        s.insert(s.end(), spike.begin(), spike.end());
        s.resize(s.size() + 100, -1000);
        CH3_AE_ManchesterRealTimeDecoder raw;
        raw.SetDataRate(c.rate);
        int edges = 0;
        int prevHigh = 0;
        for (auto v : s) {
            raw.InputSample(v);
            const int high = raw.slicedDelayed() > 0 ? 1 : 0;
            if (high != prevHigh) ++edges;
            prevHigh = high;
        }
        // 1 edge for the step down (from the initial high run), 2 more when the spike survives.
        EXPECT_EQ(edges, c.flattened ? 2 : 4);
    }
}

// Data starts only after 48 good preamble edges; with fewer it never does, unless batch mode is running
// (armed by a first full-preamble packet).
TEST(CH3_AE_ManchesterDecoderTest, Preamble_Under48Edges_DataOnlyInBatchMode) {
    const Bytes packet = platform::bytesFromHex("F101330000");
    {
        CH3_AE_DecoderController decoder;
        decoder.SetDataRate(4000);
        feed(decoder, manchester(packet, 4000, 20));
        EXPECT_EQ(decoder.unreadResults(), 0);
        feed(decoder, manchester(packet, 4000, 30));
        EXPECT_EQ(decoder.unreadResults(), 1);
    }
    {
        CH3_AE_DecoderController decoder;
        decoder.SetDataRate(4000);
        decoder.setBatchMode(3);
        feed(decoder, manchester(packet, 4000, 64));
        feed(decoder, manchester(packet, 4000, 8));
        feed(decoder, manchester(packet, 4000, 8));
        EXPECT_EQ(decoder.unreadResults(), 3);
    }
}
