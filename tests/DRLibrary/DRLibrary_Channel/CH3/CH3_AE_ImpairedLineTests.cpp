// The reader-to-phone direction through an impaired line: the simulated
// reader's own Manchester transmitter, a small line model between it and the
// microphone (clock drift, the reader's output low-pass, the input's AC
// coupling, gain, DC offset, noise), and our receiver as the play-and-record
// unit feeds it, 512 frames at a time with end by silence.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderRelay.h"
#include "Platform/Records/Hex.h"
#include "Simulators/SimulatedAudioModem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using platform::Bytes;

namespace {

constexpr double kSampleRate = 44100;
constexpr double kPi = 3.141592653589793;
constexpr double kAmplitude = 24000;  // the simulated reader's level

// The line between the reader's output and the phone's microphone, applied
// in the order the signal meets it.
struct LineModel {
    double drift = 0;         // reader clock error (0.04: 4 % fast)
    double lowPassHz = 0;     // one-pole at the reader's output; 0: off
    double acCouplingHz = 0;  // one-pole high-pass at the microphone input; 0: off
    double gain = 1;
    double dcOffset = 0;  // added after the coupling, as an input stage's bias
    double snrDb = std::numeric_limits<double>::infinity();  // against the square wave's level after gain
    unsigned seed = 1;

    std::vector<std::int16_t> apply(const std::vector<double>& clean) const {
        // Drift: the reader's sample k is heard at k / (1 + drift).
        std::vector<double> x;
        const double step = 1 + drift;
        for (double t = 0; t + 1 < static_cast<double>(clean.size()); t += step) {
            const auto i = static_cast<std::size_t>(t);
            const double f = t - static_cast<double>(i);
            x.push_back(clean[i] * (1 - f) + clean[i + 1] * f);
        }
        if (lowPassHz > 0) {
            const double a = std::exp(-2 * kPi * lowPassHz / kSampleRate);
            double y = 0;
            for (double& v : x) v = y = (1 - a) * v + a * y;
        }
        if (acCouplingHz > 0) {
            const double a = std::exp(-2 * kPi * acCouplingHz / kSampleRate);
            double previousIn = 0, y = 0;
            for (double& v : x) {
                y = a * (y + v - previousIn);
                previousIn = v;
                v = y;
            }
        }
        std::mt19937 rng(seed);
        const double sigma = std::isinf(snrDb) ? 0 : gain * kAmplitude / std::pow(10, snrDb / 20);
        std::normal_distribution<double> noise(0, sigma > 0 ? sigma : 1);
        std::vector<std::int16_t> out(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double v = gain * x[i] + dcOffset + (sigma > 0 ? noise(rng) : 0);
            out[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        }
        return out;
    }
};

// Answers of several shapes: one byte, runs of equal bits (0x00, 0xFF: the
// longest runs of short intervals), alternating bits (only long intervals),
// a length-framed answer and seeded random bytes of up to 120 bytes.
std::vector<Bytes> answers() {
    std::vector<Bytes> out = {platform::bytesFromHex("A5"), Bytes(12, 0x00), Bytes(12, 0xFF), Bytes(16, 0x55),
                              platform::bytesFromHex("150800C1C2C3C4C5C6C7C8")};
    std::mt19937 rng(99);
    for (std::size_t length : {31, 120}) {
        Bytes b(length);
        for (auto& v : b) v = static_cast<std::uint8_t>(rng());
        out.push_back(b);
    }
    return out;
}

// The reader's answers one after another, 50 ms of quiet line before each
// and after the last.
std::vector<double> stream(const std::vector<Bytes>& packets, double rate) {
    const std::size_t gap = static_cast<std::size_t>(0.05 * kSampleRate);
    std::vector<double> s(gap, 0.0);
    for (const auto& p : packets) {
        const auto wave = simulators::SimulatedAudioModem::transmit(p, rate, 40, static_cast<std::int16_t>(kAmplitude));
        s.insert(s.end(), wave.begin(), wave.end());
        s.insert(s.end(), gap, 0.0);
    }
    return s;
}

}  // namespace

// The lowest signal-to-noise ratio each rate is held to, with white noise over the whole band. The slicer
// follows half the average peak and times edges to the sample, so noise costs it a missed half-bit pulse
// now and then: about one bit in a thousand at 10 dB for 7,350 and 4,000 bit/s, and still some at 10 dB for
// 2,000. Each floor sits 4 dB above the highest level at which 48,000 random bits, with and without an 8 kHz
// low-pass before the noise, still had an error.
double noiseFloorDb(double rate) { return rate > 6000 ? 20 : rate > 3000 ? 16 : 14; }

// Every answer crosses the impaired line whole at each of the reader's rates: each one gives exactly one
// start, one end and its bytes, in order, and noise in the gaps gives nothing.
TEST(CH3_AE_ImpairedLineTest, DecodeSignal_ImpairedLineAtEachRate_EveryPacketDecoded) {
    struct Case {
        const char* name;
        LineModel line;
        bool noisy;  // white noise at the rate's floor
    };
    const Case cases[] = {
        {"clean", {}, false},
        {"gain 0.03", {.gain = 0.03}, false},
        {"gain 0.3, offset +3000", {.gain = 0.3, .dcOffset = 3000}, false},
        {"gain 0.3, offset -3000", {.gain = 0.3, .dcOffset = -3000}, false},
        {"low-pass 8 kHz", {.lowPassHz = 8000}, false},
        {"AC coupling 100 Hz", {.acCouplingHz = 100}, false},
        {"noise", {.gain = 0.3}, true},
        {"drift +4 %", {.drift = 0.04}, false},
        {"drift -4 %", {.drift = -0.04}, false},
        {"all, +4 %", {.drift = 0.04, .lowPassHz = 8000, .acCouplingHz = 100, .gain = 0.3, .dcOffset = 1000, .seed = 2}, true},
        {"all, -4 %", {.drift = -0.04, .lowPassHz = 8000, .acCouplingHz = 100, .gain = 0.3, .dcOffset = -1000, .seed = 3}, true},
    };
    const auto packets = answers();
    for (double rate : {7350.0, 4000.0, 2000.0}) {
        const auto clean = stream(packets, rate);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(rate)) + " bit/s");
            LineModel line = c.line;
            if (c.noisy) line.snrDb = noiseFloorDb(rate);
            const auto heard = line.apply(clean);
            trovix::CH3_AE_DecoderRelay relay;
            trovix::CH3_AE_DecoderController decoder(&relay);
            decoder.SetDataRate(rate);
            decoder.setDecodeMethod_EndDetectBySlience();
            std::vector<Bytes> results;
            for (std::size_t at = 0; at < heard.size(); at += 512) {
                decoder.decodeSignal(std::min<std::size_t>(512, heard.size() - at), heard.data() + at);
                // Results are taken after each buffer, as the channel controller takes them.
                for (auto r = decoder.getSignalResult(); !r.empty(); r = decoder.getSignalResult())
                    results.push_back(r);
            }
            ASSERT_EQ(results.size(), packets.size());
            for (std::size_t i = 0; i < packets.size(); ++i)
                EXPECT_EQ(platform::hexFromBytes(results[i]), platform::hexFromBytes(packets[i])) << "answer " << i;
            EXPECT_EQ(relay.drain(), static_cast<int>(2 * packets.size()));  // a start and an end each
            EXPECT_EQ(relay.lostEvents(), 0u);
        }
    }
}
