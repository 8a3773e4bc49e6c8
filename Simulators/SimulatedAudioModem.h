// The simulated reader's own audio modem, written from the description of
// the audio-jack line (not the driver's classes):
// - receiver of the phone's waveforms, sample-exact on the data channel:
//   the clock/data square wave at any rate (a 1 rises at mid-bit, a 0
//   falls), the 11,025 bit/s symbol form (a full cycle repeats the previous
//   bit, a half cycle changes it; the previous bit starts at 0) and the
//   two-tone form (a 6-frame symbol is a 1, a 4-frame symbol a 0);
// - Manchester transmitter for the answers: a run of 0 bits (two edges
//   each; 48 or more edges), a 1 as the start, the bytes most significant
//   bit first, a few 0 bits after, at 7,350, 4,000 or 2,000 bit/s.
// Stateless class operations.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <vector>

namespace simulators {

class SimulatedAudioModem {
public:
    enum class Form { SquareWave, Symbols, TwoTone };

    // The bits of one burst of played samples (starting at or just before
    // its first non-zero sample), packed into bytes; a last partial byte is
    // dropped.
    static platform::Bytes receive(const std::vector<std::int16_t>& burst, Form form, double rate);
    // The form the phone plays at `rate` (two-tone when its levels show it).
    static Form formOf(const std::vector<std::int16_t>& burst, double rate);

    static std::vector<std::int16_t> transmit(const platform::Bytes& bytes, double rate, int preambleBits = 40,
                                              std::int16_t amplitude = 24000);
};

}  // namespace simulators
