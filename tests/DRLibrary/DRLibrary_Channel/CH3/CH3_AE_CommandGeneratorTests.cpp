#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_CommandGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using trovix::CH3_AE_CommandGenerator;
using Bytes = platform::Bytes;

namespace {

// The data channel (left) of `frames` rendered frames.
std::vector<std::int16_t> render(CH3_AE_CommandGenerator& g, std::size_t frames, std::vector<std::int16_t>* right = nullptr) {
    std::vector<std::uint8_t> out(frames * 4, 0);
    g.playerCallbackHandler(frames, out.data());
    std::vector<std::int16_t> left(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = static_cast<std::int16_t>(out[4 * i] << 8 | out[4 * i + 1]);
        if (right) right->push_back(static_cast<std::int16_t>(out[4 * i + 2] << 8 | out[4 * i + 3]));
    }
    return left;
}

// The symbol type of each 8-value group of a symbol-encoded waveform.
std::vector<int> symbolTypes(const std::vector<std::int16_t>& w, std::size_t count) {
    std::vector<int> types;
    for (std::size_t s = 0; s < count; ++s) {
        const std::int16_t v1 = w[8 * s + 2], v2 = w[8 * s + 4];
        types.push_back(v1 == -32768 ? 0 : v1 == 32767 ? 1 : v2 == -32768 ? 2 : 3);
    }
    return types;
}

int wavLength(std::size_t n, double rate) { return 2 * static_cast<int>((n * 8) * (44100 / rate)); }

}  // namespace

// Symbol encoder at 11,025 bit/s from a reset state: 0xFF gives types 2 then seven 1s (the first bit
// differs from the initial 0); 0x00 gives eight 0s. 50 bytes take wavLength 3,200.
TEST(CH3_AE_CommandGeneratorTest, SymbolEncoder_FFand00_TypesFromResetState) {
    CH3_AE_CommandGenerator g;
    g.setCmdOutputFrequency(11025);
    g.GenerateTone_Command(Bytes{0xFF}, wavLength(1, 11025));
    EXPECT_EQ(symbolTypes(g.currentWaveform(), 8), (std::vector<int>{2, 1, 1, 1, 1, 1, 1, 1}));
    g.GenerateTone_Command(Bytes{0x00}, wavLength(1, 11025));
    EXPECT_EQ(symbolTypes(g.currentWaveform(), 8), (std::vector<int>(8, 0)));
    EXPECT_EQ(wavLength(50, 11025), 3200);
    g.GenerateTone_Command(Bytes(50, 0xA5), wavLength(50, 11025));
    EXPECT_EQ(g.currentWaveform().size(), 3200u);
}

// Mode 2: a 1 is 12 values, a 0 is 8; 0x80 fills 68 values and zeros up to 96.
TEST(CH3_AE_CommandGeneratorTest, TwoToneMode_Byte80_68ValuesThenZerosTo96) {
    CH3_AE_CommandGenerator g;
    g.GenerateTone_Command(Bytes{0x80}, 10, 2);
    const auto w = g.currentWaveform();
    ASSERT_EQ(w.size(), 96u);
    EXPECT_EQ(w[2], -28416);   // the 7,350 symbol first
    EXPECT_EQ(w[8], 28160);
    EXPECT_EQ(w[66], 32767);   // the last 0 symbol's last frame
    for (std::size_t i = 68; i < 96; ++i) EXPECT_EQ(w[i], 0) << i;
}

// Square wave at 3,000 bit/s: bit boundaries on the rounded bit clock, so a byte spans 117 or 118 frames;
// a 1 rises at mid-bit on the data channel.
TEST(CH3_AE_CommandGeneratorTest, SquareWave_3000_BytesSpan117Or118Frames) {
    CH3_AE_CommandGenerator g;
    g.setCmdOutputFrequency(3000);
    const Bytes bytes(8, 0xAA);
    g.GenerateTone_Command(bytes, wavLength(bytes.size(), 3000) + 40);
    const auto w = g.currentWaveform();
    // Bit boundaries are where the clock goes from low to high.
    std::vector<int> starts{0};
    for (std::size_t f = 1; 2 * f < w.size(); ++f)
        if (w[2 * f] == 32767 && w[2 * (f - 1)] == -32768) starts.push_back(static_cast<int>(f));
    ASSERT_GE(starts.size(), 64u);
    for (std::size_t b = 0; b + 8 < starts.size(); b += 8) {
        const int span = starts[b + 8] - starts[b];
        EXPECT_TRUE(span == 117 || span == 118) << span;
    }
    EXPECT_EQ(w[1], -32768);  // bit 1: low first half
    EXPECT_EQ(w[2 * 13 + 1], 32767);
}

// No bytes or wavLength 0: silence, both buffers kept.
TEST(CH3_AE_CommandGeneratorTest, Command_EmptyOrZeroLength_SilenceBuffersKept) {
    CH3_AE_CommandGenerator g;
    g.setAudioCallbackCode(4);
    g.GenerateTone_Command(Bytes{0x12}, 200);
    g.GenerateTone_Command(Bytes{0x34}, 200);
    const auto* b0 = g.bufferStorage(0);
    const auto* b1 = g.bufferStorage(1);
    for (auto [bytes, len] : {std::pair{Bytes{}, 200}, std::pair{Bytes{0x56}, 0}}) {
        g.GenerateTone_Command(bytes, len);
        EXPECT_TRUE(g.isPlayZero());
        EXPECT_EQ(g.bufferStorage(0), b0);
        EXPECT_EQ(g.bufferStorage(1), b1);
        for (auto v : render(g, 64)) EXPECT_EQ(v, 0);
    }
}

// Code 4: a 0.1 s prefix tone lasts 4,410 frames, then the command's first frame plays.
TEST(CH3_AE_CommandGeneratorTest, Code4_PrefixTone_Lasts4410Frames) {
    CH3_AE_CommandGenerator g;
    g.setAudioCallbackCode(4);
    g.setCmdOutputFrequency(4000);
    g.GenerateTone_FreqAndCommand(1000, 0.1, Bytes{0xFF}, wavLength(1, 4000));
    std::vector<std::int16_t> out;
    for (int i = 0; i < 10; ++i) {
        auto part = render(g, 512);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (std::size_t i = 0; i < 4410; ++i) ASSERT_EQ(std::abs(out[i]), 32760) << i;
    const auto w = g.currentWaveform();
    EXPECT_EQ(out[4410], w[1]);
    EXPECT_EQ(out[4410 + 6], w[13]);
    EXPECT_EQ(out[4410 + 88], 0);  // past the end
}

// Code 3: a tone request replays the command from its start. Codes 3 and 4: a power-tone request plays
// the rest of the command, or silence once there is none.
TEST(CH3_AE_CommandGeneratorTest, Codes3And4_ToneRequests_CommandOrSilence) {
    for (int code : {3, 4}) {
        SCOPED_TRACE(code);
        CH3_AE_CommandGenerator g;
        g.setAudioCallbackCode(code);
        g.setCmdOutputFrequency(2000);
        g.GenerateTone_Command(Bytes{0x5A, 0x3C}, wavLength(2, 2000));
        const auto w = g.currentWaveform();
        auto first = render(g, 100);
        if (code == 3) {
            g.GenerateTone_Frequency(1000, 1.0);
            auto again = render(g, 100);
            EXPECT_EQ(again, first);  // from its start, not a tone
        }
        g.GenerateTone_PlayNonStopPowerFreq();
        auto rest = render(g, 100);
        const std::size_t offset = 100;
        for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(rest[i], w[2 * (offset + i) + 1]) << i;
        g.GenerateTone_PlayZero();
        g.GenerateTone_PlayNonStopPowerFreq();
        for (auto v : render(g, 100)) ASSERT_EQ(v, 0);
    }
}

// Two quick requests while a buffer plays: the second never writes the buffer the render thread is in.
TEST(CH3_AE_CommandGeneratorTest, QuickRequests_WhileRendering_BufferInUseNotReused) {
    CH3_AE_CommandGenerator g;
    g.setAudioCallbackCode(4);
    g.setCmdOutputFrequency(2000);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        std::vector<std::uint8_t> out(512 * 4);
        while (!stop) g.playerCallbackHandler(512, out.data());
    });
    for (int i = 0; i < 2000; ++i) g.GenerateTone_Command(Bytes(4, static_cast<std::uint8_t>(i)), wavLength(4, 2000));
    stop = true;
    render.join();
    EXPECT_EQ(g.currentWaveform().size(), static_cast<std::size_t>(wavLength(4, 2000)));
}
