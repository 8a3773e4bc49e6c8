// CH3_AE_ManchesterRealTimeDecoder: the audio receiver's per-sample signal
// path for Manchester answers on the microphone (44,100 samples/s, mono
// 16-bit): an 8th-order IIR low-pass (one coefficient set below 6,000 bit/s,
// one from 6,000 on), a hysteresis slicer, removal of one- and two-sample
// glitches at the lower rates, alternating-edge timing 10 samples behind the
// newest sample, preamble detection (48 or more half-bit intervals averaging
// half a bit) and the bit decisions on the intervals between edges, handed
// to its CH3_AE_ManchesterState. With end-by-silence the slicer thresholds
// follow half the average of the last 24 peaks; with end-by-length they stay
// at 300 and -300.
//
// Fixed-size rings only: nothing is allocated after construction. The
// per-sample path is inline and touches only the newest entries; edges and
// silence, a few in a hundred samples, go out of line. Plain object owned
// by its decoder controller; runs on the audio render thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterState.h"

#include <cstdint>
#include <string>

namespace trovix {

class CH3_AE_ManchesterRealTimeDecoder {
public:
    CH3_AE_ManchesterRealTimeDecoder();

    // One sample; answers whether a packet is ready. Inline: the decoder
    // controller's loop over a buffer runs it for every sample.
    bool InputSample(std::int16_t sample);
    int GetPacket(std::uint8_t* destination, int capacity);
    int GetState() const { return state_.state(); }
    void SetDataRate(int dataRate);
    void SetEndDetectingMethod(int method);
    void startBatchMode(int count);
    void Reset();
    static std::string getVersion() { return "133"; }

    // The sliced value at the edge-detection position of the last sample
    // (glitches already removed there).
    double slicedDelayed() const { return levelOf(static_cast<unsigned>(sliced_ >> (2 * kDelay)) & 3u); }
    int highThreshold() const { return high_; }
    int lowThreshold() const { return low_; }
    const CH3_AE_ManchesterState& state() const { return state_; }

private:
    static constexpr int kRing = 64;
    static constexpr int kPeaks = 24;
    static constexpr int kPreamble = 48;
    static constexpr int kIntervals = 20;
    static constexpr int kDelay = 10;  // the edge-detection position trails the newest sample by this

    // Sliced levels as 2-bit codes; `sliced_` holds the last 32, the newest
    // in the lowest bits (the edge detection and the glitch removal look 11
    // samples back at most).
    static constexpr unsigned kZero = 0, kUp = 1, kDown = 2;
    static double levelOf(unsigned code) { return code == kUp ? 32767.0 : code == kDown ? -32768.0 : 0.0; }

    struct Coefficients {
        double b[9];
        double a[9];
    };
    static const Coefficients kBelow6000;
    static const Coefficients kFrom6000;

    double filter(const double* x, const double* y);
    void afterRateChange();
    void onAlternatingEdge(int type);
    void onSilence();
    void idleEdge(unsigned interval);
    void preambleEdge(unsigned interval);
    void dataEdge(unsigned interval);
    void addPreambleInterval(unsigned interval);
    void addPeak(int type);
    void recomputeThresholds();
    void resetThresholds();
    void setThresholds(int high, int low) {
        high_ = high;
        low_ = low;
        highLevel_ = high;
        lowLevel_ = low;
    }
    void emit(int bit);
    void sameBit() { emit(lastBit_); }
    void flipBit() {
        lastBit_ = lastBit_ == 1 ? 0 : 1;
        emit(lastBit_);
    }

    CH3_AE_ManchesterState state_;
    // The raw and filtered rings are kept twice over (entry i also at
    // i + 64), so that the filter reads its last nine entries at fixed
    // offsets below n + 64 without wrapping.
    double raw_[2 * kRing] = {};
    double filtered_[2 * kRing] = {};
    std::uint64_t sliced_ = 0;
    int n_ = 0;
    std::uint64_t sampleCount_ = 0;
    int silenceCount_ = 0;
    int silenceLimit_ = 0;  // the silence count that ends a packet: the first above 6T
    int edgeType_ = 0;
    unsigned interval_ = 0;
    unsigned previousInterval_ = 99999;
    std::uint64_t lastEdgeSample_ = 0;
    int lastEdgeType_ = 0;
    int high_ = 300;
    int low_ = -300;
    double highLevel_ = 300;  // the thresholds as the slicer compares them
    double lowLevel_ = -300;
    const Coefficients* coefficients_ = nullptr;
    bool oneSampleGlitches_ = false;
    bool twoSampleGlitches_ = false;
    double positivePeaks_[kPeaks] = {};
    double negativePeaks_[kPeaks] = {};
    int positivePeakPos_ = 0;
    int negativePeakPos_ = 0;
    int preambleRing_[kPreamble] = {};
    int preamblePos_ = 0;
    double preambleSum_ = 0;
    double preambleAverage_ = 0;
    int preambleEdges_ = 0;
    unsigned dataIntervals_[kIntervals] = {};
    int dataWrite_ = 0;
    int dataRead_ = 0;
    int lastBit_ = 2;
    int forcedFilter_ = 0;
    int batchFlag_ = 0;
    int batchCount_ = 0;
};

// y[n] = sum b_k x[n-k] (k = 0..8) - sum a_k y[n-k] (k = 1..8), summed in
// that order; x and y point at entry n of the doubled rings. (The sum
// starts from 0, and 0 + b0 x[n] is b0 x[n]: x is never -0.)
inline double CH3_AE_ManchesterRealTimeDecoder::filter(const double* x, const double* y) {
    const double* b = coefficients_->b;
    const double* a = coefficients_->a;
    double v = b[0] * x[0];
    v += b[1] * x[-1];
    v += b[2] * x[-2];
    v += b[3] * x[-3];
    v += b[4] * x[-4];
    v += b[5] * x[-5];
    v += b[6] * x[-6];
    v += b[7] * x[-7];
    v += b[8] * x[-8];
    v -= a[1] * y[-1];
    v -= a[2] * y[-2];
    v -= a[3] * y[-3];
    v -= a[4] * y[-4];
    v -= a[5] * y[-5];
    v -= a[6] * y[-6];
    v -= a[7] * y[-7];
    v -= a[8] * y[-8];
    return v;
}

inline bool CH3_AE_ManchesterRealTimeDecoder::InputSample(std::int16_t sample) {
    const int n = n_;
    const double x = sample;
    raw_[n] = raw_[n + kRing] = x;
    // Filter (idle and not forced: the raw sample goes through as it is).
    double y = x;
    if (state_.state() != 0 || forcedFilter_ > 0 || batchFlag_ != 0) {
        if (forcedFilter_ > 0) --forcedFilter_;
        y = filter(raw_ + n + kRing, filtered_ + n + kRing);
    }
    filtered_[n] = filtered_[n + kRing] = y;

    // Slice with hysteresis.
    std::uint64_t s = sliced_ << 2;
    s |= y >= highLevel_ ? kUp : y <= lowLevel_ ? kDown : (sliced_ & 3u);
    // Flatten one-sample spikes (s[n-2], s[n-1], s[n] = down, up, down or
    // up, down, up), then two-sample ones.
    if (oneSampleGlitches_) {
        const unsigned last3 = static_cast<unsigned>(s) & 0x3Fu;
        if (last3 == (kDown << 4 | kUp << 2 | kDown) || last3 == (kUp << 4 | kDown << 2 | kUp))
            s ^= (kUp ^ kDown) << 2;
        if (twoSampleGlitches_) {
            const unsigned last4 = static_cast<unsigned>(s) & 0xFFu;
            if (last4 == (kDown << 6 | kUp << 4 | kUp << 2 | kDown) ||
                last4 == (kUp << 6 | kDown << 4 | kDown << 2 | kUp))
                s ^= (kUp ^ kDown) << 4 | (kUp ^ kDown) << 2;
        }
    }
    sliced_ = s;

    // Edge at the detection position: 1 rising, 2 falling, 0 none.
    // Entry (code at r-1) << 2 | (code at r), two bits each: from zero it
    // rises to up and falls to down; from up it falls to zero or down; from
    // down it rises to zero or up.
    constexpr std::uint32_t kEdges = 1u << 2 * (kZero << 2 | kUp) | 2u << 2 * (kZero << 2 | kDown) |
                                     2u << 2 * (kUp << 2 | kZero) | 2u << 2 * (kUp << 2 | kDown) |
                                     1u << 2 * (kDown << 2 | kZero) | 1u << 2 * (kDown << 2 | kUp);
    const int edge = static_cast<int>(kEdges >> (2 * ((s >> (2 * kDelay)) & 0xFu)) & 3u);
    if (edge != 0 && edge != lastEdgeType_) onAlternatingEdge(edge);

    if (++silenceCount_ >= silenceLimit_) onSilence();

    n_ = (n + 1) & (kRing - 1);
    ++sampleCount_;
    return state_.packetReady();
}

}  // namespace trovix
