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
// Fixed-size rings only: nothing is allocated after construction. Plain
// object owned by its decoder controller; runs on the audio render thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterState.h"

#include <cstdint>
#include <string>

namespace trovix {

class CH3_AE_ManchesterRealTimeDecoder {
public:
    CH3_AE_ManchesterRealTimeDecoder();

    // One sample; answers whether a packet is ready.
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
    double slicedDelayed() const { return sliced_[(read_ - 1) & (kRing - 1)]; }
    int highThreshold() const { return high_; }
    int lowThreshold() const { return low_; }
    const CH3_AE_ManchesterState& state() const { return state_; }

private:
    static constexpr int kRing = 64;
    static constexpr int kPeaks = 24;
    static constexpr int kPreamble = 48;
    static constexpr int kIntervals = 20;

    void filter();
    void slice();
    void removeGlitches();
    void onAlternatingEdge(int type, unsigned interval);
    void idleEdge(unsigned interval);
    void preambleEdge(unsigned interval);
    void dataEdge(unsigned interval);
    void addPreambleInterval(unsigned interval);
    void addPeak(int type);
    void recomputeThresholds();
    void resetThresholds();
    void emit(int bit);
    void sameBit() { emit(lastBit_); }
    void flipBit() {
        lastBit_ = lastBit_ == 1 ? 0 : 1;
        emit(lastBit_);
    }
    // Ring positions wrap with a mask (the rings are 64 long).
    int at(int offset) const { return (n_ + offset) & (kRing - 1); }

    CH3_AE_ManchesterState state_;
    double raw_[kRing] = {};
    double filtered_[kRing] = {};
    double sliced_[kRing] = {};
    int n_ = 0;
    int read_ = 54;
    std::uint64_t sampleCount_ = 0;
    int silenceCount_ = 0;
    int edgeType_ = 0;
    unsigned interval_ = 0;
    unsigned previousInterval_ = 99999;
    std::uint64_t lastEdgeSample_ = 0;
    int lastEdgeType_ = 0;
    int high_ = 300;
    int low_ = -300;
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

}  // namespace trovix
