/*
 * Converts between 44,100 Hz samples and bytes, keeping nothing between calls. A caller names the
 * waveform with formOf, then gives the burst and that form to receive, which reads bits by the
 * rule for the form and packs them from the burst's first bit. transmit goes the other way and
 * makes only the wave with a transition in the middle of each bit.
 */
#include "Simulators/SimulatedAudioModem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace simulators {

namespace {

platform::Bytes pack(const std::vector<int>& bits) {
    platform::Bytes out;
    for (std::size_t i = 0; i + 8 <= bits.size(); i += 8) {
        std::uint8_t b = 0;
        for (std::size_t j = 0; j < 8; ++j) b = static_cast<std::uint8_t>(b << 1 | bits[i + j]);
        out.push_back(b);
    }
    return out;
}

std::size_t firstNonZero(const std::vector<std::int16_t>& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i;
}

}  // namespace

SimulatedAudioModem::Form SimulatedAudioModem::formOf(const std::vector<std::int16_t>& burst, double rate) {
    const std::size_t s = firstNonZero(burst);
    if (s < burst.size() && (std::abs(burst[s]) == 28416 || std::abs(burst[s]) == 28160)) return Form::TwoTone;
    // A two-tone burst that opens with 0 symbols shows the level of a 1 only later, so 64 frames
    // are searched, room for 16 such symbols.
    for (std::size_t i = s; i < burst.size() && i < s + 64; ++i)
        if (std::abs(burst[i]) == 28416) return Form::TwoTone;
    return rate > 11024 && rate < 11026 ? Form::Symbols : Form::SquareWave;
}

platform::Bytes SimulatedAudioModem::receive(const std::vector<std::int16_t>& burst, Form form, double rate) {
    std::vector<int> bits;
    const std::size_t s = firstNonZero(burst);
    if (s >= burst.size()) return {};
    if (form == Form::Symbols) {
        // Every symbol starts with a 0 value; the first non-zero is its second frame.
        int previous = 0;
        // Starts one frame before the sound, so the burst must hold a 0 in front of its first
        // non-zero sample; with s at 0 the index would wrap.
        for (std::size_t i = s - 1; i + 3 < burst.size() + 1 && i + 2 < burst.size(); i += 4) {
            const bool fullCycle = burst[i + 2] == 0;
            const bool silent = burst[i + 1] == 0 && burst[i + 2] == 0;
            if (silent) break;
            // From the starting 0, the symbols half, full, half give the bits 1, 1, 0.
            if (!fullCycle) previous ^= 1;
            bits.push_back(previous);
        }
        return pack(bits);
    }
    if (form == Form::TwoTone) {
        for (std::size_t i = s - 1; i + 1 < burst.size();) {
            // The sample widens to int before abs, so -32768 gives 32768 and does not overflow.
            const int v = std::abs(burst[i + 1]);
            if (v == 28416) {
                bits.push_back(1);
                i += 6;
            } else if (v == 32768 || v == 32767) {
                bits.push_back(0);
                i += 4;
            } else {
                break;
            }
        }
        return pack(bits);
    }
    // Square wave: the mid-bit transitions, one a bit period apart; the
    // boundary transitions between them are skipped.
    const double T = 44100.0 / rate;
    std::vector<std::pair<std::size_t, bool>> transitions;  // position, rising
    for (std::size_t i = s + 1; i < burst.size(); ++i) {
        if (burst[i] == 0) break;
        if ((burst[i] > 0) != (burst[i - 1] > 0)) transitions.emplace_back(i, burst[i] > 0);
    }
    if (transitions.empty()) return {};
    // The burst opens with the first half of its first bit, so the first transition is that bit's
    // middle and sets the phase for the rest.
    double lastMid = static_cast<double>(transitions[0].first);
    bits.push_back(transitions[0].second ? 1 : 0);
    for (std::size_t t = 1; t < transitions.size(); ++t) {
        const double at = static_cast<double>(transitions[t].first);
        // At 3,000 bit/s T is 14.7 frames: a boundary transition about 7 frames on is skipped, one
        // 12 to 18 frames on is the next bit. Measuring from the last transition keeps rounding
        // from adding up.
        if (at < lastMid + 0.75 * T) continue;
        if (at > lastMid + 1.25 * T) break;
        bits.push_back(transitions[t].second ? 1 : 0);
        lastMid = at;
    }
    return pack(bits);
}

std::vector<std::int16_t> SimulatedAudioModem::transmit(const platform::Bytes& bytes, double rate, int preambleBits,
                                                        std::int16_t amplitude) {
    std::vector<int> bits(static_cast<std::size_t>(preambleBits), 0);
    bits.push_back(1);
    for (auto b : bytes)
        for (int m = 7; m >= 0; --m) bits.push_back((b >> m) & 1);
    bits.insert(bits.end(), 4, 0);
    const double T = 44100.0 / rate;
    const auto total = static_cast<std::size_t>(std::ceil(static_cast<double>(bits.size()) * T));
    std::vector<std::int16_t> out;
    out.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) + 0.5;
        // Rounding the total up can put the last sample's centre past the last bit. One byte after
        // 40 preamble bits makes 53 bits; at 4,000 bit/s that is 584.325 frames, so sample 584 at
        // 584.5 would fall in bit 53 and is held to 52.
        const auto k = std::min(bits.size() - 1, static_cast<std::size_t>(t / T));
        const bool firstHalf = t - static_cast<double>(k) * T < T / 2;
        const bool high = bits[k] ? !firstHalf : firstHalf;
        out.push_back(high ? amplitude : static_cast<std::int16_t>(-amplitude));
    }
    return out;
}

}  // namespace simulators
