/*
 * Turns the edges and silences found by the inline sample path into preamble tracking, bits and
 * slicer thresholds. Each alternating edge is timed against the one before it and handed to the
 * handler for the current state: idle looks for a first pair of half bits, preamble for the longer
 * interval that starts the data, and data turns intervals into bits for the state object. Long
 * silence or an interval that fits no pattern leads back to idle. Values cached from the rate must
 * be refreshed after every rate change.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterRealTimeDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trovix {

namespace {

constexpr double kHigh = 32767;
constexpr double kLow = -32768;

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

// Low-pass coefficients; b is symmetric (b_k = b_(8-k)), a_0 = 1.
const CH3_AE_ManchesterRealTimeDecoder::Coefficients CH3_AE_ManchesterRealTimeDecoder::kBelow6000{
    {0.00122130219055, 0.009770417524403, 0.034196461335411, 0.068392922670821, 0.085491153338527, 0.068392922670821,
     0.034196461335411, 0.009770417524403, 0.00122130219055},
    {1, -2.18280371723522, 2.990304913083172, -2.530910169286827, 1.500195796490402, -0.60090342497911,
     0.160374894400523, -0.02545031672786, 0.001845385035817}};

const CH3_AE_ManchesterRealTimeDecoder::Coefficients CH3_AE_ManchesterRealTimeDecoder::kFrom6000{
    {0.015790482894183, 0.126323863153463, 0.442133521037121, 0.884267042074242, 1.105333802592802, 0.884267042074242,
     0.442133521037121, 0.126323863153463, 0.015790482894183},
    {1, 0.703089537654633, 1.260523059873258, 0.553059169732008, 0.392799319753115, 0.09882634346948,
     0.030423827492119, 0.003366207326548, 0.000276155609659}};

CH3_AE_ManchesterRealTimeDecoder::CH3_AE_ManchesterRealTimeDecoder() { Reset(); }

void CH3_AE_ManchesterRealTimeDecoder::Reset() {
    // Puts the rate back to 4,000 but keeps the end method. It has to come before afterRateChange,
    // which reads the rate and 6T from the state object.
    state_.Reset();
    std::memset(raw_, 0, sizeof raw_);
    std::memset(filtered_, 0, sizeof filtered_);
    sliced_ = 0;
    n_ = 0;
    sampleCount_ = 0;
    silenceCount_ = 0;
    edgeType_ = 0;
    interval_ = 0;
    // Lies outside every timing window, so the first measured interval cannot pass for the second
    // half of a pair.
    previousInterval_ = 99999;
    lastEdgeSample_ = 0;
    lastEdgeType_ = 0;
    setThresholds(300, -300);
    std::memset(positivePeaks_, 0, sizeof positivePeaks_);
    std::memset(negativePeaks_, 0, sizeof negativePeaks_);
    positivePeakPos_ = negativePeakPos_ = 0;
    std::memset(preambleRing_, 0, sizeof preambleRing_);
    preamblePos_ = 0;
    preambleSum_ = preambleAverage_ = 0;
    preambleEdges_ = 0;
    std::memset(dataIntervals_, 0, sizeof dataIntervals_);
    dataWrite_ = dataRead_ = 0;
    lastBit_ = 2;
    forcedFilter_ = 0;
    batchFlag_ = batchCount_ = 0;
    afterRateChange();
}

void CH3_AE_ManchesterRealTimeDecoder::SetDataRate(int dataRate) {
    state_.SetDataRate(dataRate);
    afterRateChange();
}

// What the per-sample path takes from the rate and T, worked out once.
void CH3_AE_ManchesterRealTimeDecoder::afterRateChange() {
    // At 4,000 bit/s, 6T is 66.15, which makes the silence limit 67 samples. A rate of zero or
    // below selects the low-rate filter and both glitch removals, while the silence limit stays,
    // because T is not changed.
    const int rate = state_.dataRate();
    coefficients_ = rate <= 5999 ? &kBelow6000 : &kFrom6000;
    oneSampleGlitches_ = rate < 6000;
    twoSampleGlitches_ = rate <= 4999;
    // The count is an integer: above 6T means at least floor(6T) + 1.
    silenceLimit_ = static_cast<int>(std::floor(state_.T6)) + 1;
}

void CH3_AE_ManchesterRealTimeDecoder::SetEndDetectingMethod(int method) { state_.SetEndDetectingMethod(method); }

void CH3_AE_ManchesterRealTimeDecoder::startBatchMode(int count) {
    // 1 means armed and 2 running; any value but 0 also keeps the filter on while idle. A count of
    // zero or less switches batch mode off.
    batchFlag_ = count > 0 ? 1 : 0;
    batchCount_ = count > 0 ? count : 0;
}

int CH3_AE_ManchesterRealTimeDecoder::GetPacket(std::uint8_t* destination, int capacity) {
    return state_.GetPacket(destination, capacity);
}

// An edge whose type differs from the last one's, at the detection position.
void CH3_AE_ManchesterRealTimeDecoder::onAlternatingEdge(int type) {
    edgeType_ = type;
    // Both edges are seen with the same delay, so it cancels out of the difference.
    interval_ = static_cast<unsigned>(sampleCount_ - lastEdgeSample_);
    silenceCount_ = 0;
    if (lastEdgeType_ == 0) {
        // The first edge after a reset only marks the time.
        state_.ChangeState(0);
        resetThresholds();
    } else {
        switch (state_.state()) {
        case 0: idleEdge(interval_); break;
        case 1: preambleEdge(interval_); break;
        default: dataEdge(interval_); break;
        }
        previousInterval_ = interval_;
    }
    lastEdgeSample_ = sampleCount_;
    lastEdgeType_ = type;
}

void CH3_AE_ManchesterRealTimeDecoder::onSilence() {
    // Starting over makes this fire once per limit during a long silence; in idle the repeated
    // state change does nothing. The last edge's time is kept, so the next interval includes the
    // silence and is too long for a half bit.
    silenceCount_ = 0;
    state_.ChangeState(0);
    resetThresholds();
}

void CH3_AE_ManchesterRealTimeDecoder::idleEdge(unsigned interval) {
    const auto& s = state_;
    const double P = previousInterval_, I = interval, S = P + I;
    // Two neighbouring half-bit intervals are needed. At 4,000 bit/s (T = 11.025) each must be 3
    // to 8 samples and their sum 9 to 13, so 5 and 6 pass.
    if (within(S, s.T075, s.T125) && within(P, s.T025, s.T075) && within(I, s.T025, s.T075)) {
        state_.ChangeState(1);
        preambleEdges_ = 0;
        resetThresholds();
        std::memset(positivePeaks_, 0, sizeof positivePeaks_);
        std::memset(negativePeaks_, 0, sizeof negativePeaks_);
        std::memset(preambleRing_, 0, sizeof preambleRing_);
        preamblePos_ = 0;
        preambleSum_ = preambleAverage_ = 0;
        // Counts down on every sample, so a quick fall back to idle does not switch the filter off
        // at once.
        forcedFilter_ = 150;
    } else {
        resetThresholds();
    }
}

void CH3_AE_ManchesterRealTimeDecoder::preambleEdge(unsigned interval) {
    const auto& s = state_;
    const double P = previousInterval_, I = interval, S = P + I;
    // The edge count ensures the ring holds 48 real intervals; before that its cleared entries
    // would pull the average down.
    const bool goodPreamble = preambleEdges_ >= kPreamble && within(preambleAverage_, s.T040, s.T060);
    const bool batchRunning = batchFlag_ == 2 && batchCount_ > 0;
    // Data starts where a half-bit interval is followed by a whole-bit one, for example 6 and then
    // 11 samples at 4,000 bit/s. In a running batch the long preamble is not required.
    if (within(S, s.T125, s.T175) && within(I, s.T075, s.T125) && within(P, s.T025, s.T075) &&
        (goodPreamble || batchRunning)) {
        // Bits are decoded as same or changed against the previous one, so the first needs this
        // reference.
        lastBit_ = 1;
        state_.ChangeState(2);
        recomputeThresholds();
        std::memset(dataIntervals_, 0, sizeof dataIntervals_);
        dataWrite_ = dataRead_ = 0;
        // The first packet of a batch still needs a full preamble. With a count of 3, the three
        // starts leave 2, 1 and 0, so two packets after the first may start on a short preamble;
        // the next full one ends batch mode.
        if (batchFlag_ == 1) batchFlag_ = 2;
        if (batchCount_ > 0)
            --batchCount_;
        else
            batchFlag_ = 0;
    } else if (within(S, s.T075, s.T125)) {
        ++preambleEdges_;
        addPeak(edgeType_);
        // The first time round only 21 of the 24 peaks are filled and the rest are 0: peaks of
        // 8,000 give 21 * 8,000 / 48 = 3,500, and 4,000 once all are in.
        if (positivePeakPos_ == 21) recomputeThresholds();
        addPreambleInterval(interval);
    } else {
        state_.ChangeState(0);
        resetThresholds();
    }
}

void CH3_AE_ManchesterRealTimeDecoder::addPreambleInterval(unsigned interval) {
    const double T = state_.T;
    // At T = 11.025 the accepted range is 3 to 13 samples. Anything else is stored as 9999, which
    // alone adds about 208 to the average and so blocks the start of data until 48 newer intervals
    // have replaced it.
    const int lo = std::min(static_cast<int>(0.35 * T), static_cast<int>(T) - 2);
    const int hi = std::max(static_cast<int>(0.65 * T), static_cast<int>(T) + 2);
    const int v = (static_cast<long long>(interval) < lo || static_cast<long long>(interval) > hi)
                      ? 9999
                      : static_cast<int>(interval);
    preambleSum_ += v - preambleRing_[preamblePos_];
    preambleRing_[preamblePos_] = v;
    preamblePos_ = (preamblePos_ + 1) % kPreamble;
    preambleAverage_ = preambleSum_ / kPreamble;
}

void CH3_AE_ManchesterRealTimeDecoder::dataEdge(unsigned interval) {
    dataIntervals_[dataWrite_] = interval;
    // Decisions wait until five intervals follow the oldest undecided one, which gives the
    // patterns below their look-ahead. Each edge brings at most one decision, worth one or two
    // bits.
    if ((dataWrite_ - dataRead_ + kIntervals) % kIntervals >= 5) {
        const auto& s = state_;
        const double T = s.T;
        const double i0 = dataIntervals_[dataRead_];
        const double i1 = dataIntervals_[(dataRead_ + 1) % kIntervals];
        const double i2 = dataIntervals_[(dataRead_ + 2) % kIntervals];
        const double i3 = dataIntervals_[(dataRead_ + 3) % kIntervals];
        const double two175 = s.T175, two225 = s.T225;
        int advance = 0;
        // Two half-bit intervals repeat the last bit and one whole-bit interval changes it.
        // Two-bit patterns are tried first because a shifted edge cancels out in their sum: 3, 5,
        // 8, 6 at T = 11.025 adds up to 22 and gives two equal bits, though 3 + 5 = 8 is below the
        // one-bit minimum of 8.27.
        if (within(i0 + i1 + i2 + i3, two175, two225)) {
            sameBit();
            sameBit();
            advance = 4;
        } else if (within(i0 + i1 + i2, two175, two225) && within(i0, 0.2 * T, 0.8 * T) &&
                   within(i1, 0.2 * T, 0.8 * T) && within(i2, 0.7 * T, 1.3 * T)) {
            sameBit();
            flipBit();
            advance = 3;
        } else if (within(i0 + i1 + i2, two175, two225) && within(i0, 0.7 * T, 1.3 * T) &&
                   within(i1, 0.2 * T, 0.8 * T) && within(i2, 0.2 * T, 0.8 * T)) {
            flipBit();
            sameBit();
            advance = 3;
        } else if (within(i0 + i1, two175, two225) && within(i0, 0.7 * T, 1.3 * T) && within(i1, 0.7 * T, 1.3 * T)) {
            flipBit();
            flipBit();
            advance = 2;
        } else if (within(i0 + i1, s.T075, s.T125)) {
            sameBit();
            advance = 2;
        } else if (within(i0, s.T075, 2 * T)) {
            flipBit();
            advance = 1;
        } else if (within(i1 + i2, s.T075, s.T125)) {
            // The oldest interval fits nothing by itself; it is taken as a changed bit because the
            // intervals after it make sense.
            flipBit();
            sameBit();
            advance = 3;
        } else if (within(i1, s.T075, 2 * T)) {
            flipBit();
            flipBit();
            advance = 2;
        } else {
            // Leaving data here closes the packet when ends are found by silence, and discards the
            // unfinished one when they are found by length.
            state_.ChangeState(0);
            resetThresholds();
        }
        dataRead_ = (dataRead_ + advance) % kIntervals;
    }
    dataWrite_ = (dataWrite_ + 1) % kIntervals;
    addPeak(edgeType_);
    if (positivePeakPos_ == 21) recomputeThresholds();
}

void CH3_AE_ManchesterRealTimeDecoder::emit(int bit) { state_.ReceiveBit(bit); }

void CH3_AE_ManchesterRealTimeDecoder::addPeak(int type) {
    if (state_.endMethod() != 0) return;
    const int span = static_cast<int>(state_.T);
    // The newest entry is still n_ here, as it moves on only at the end of the sample. The mask
    // also wraps negative positions: n_ = 3 gives -7, which becomes 57.
    const int read = (n_ - kDelay) & (kRing - 1);
    // A falling edge closes a high stretch, so the maximum of the last bit length before it is
    // kept; a rising edge does the same with the minimum.
    if (type == 2) {
        double peak = kLow;
        for (int k = 0; k < span && k < kRing; ++k) peak = std::max(peak, filtered_[(read - k) & (kRing - 1)]);
        positivePeaks_[positivePeakPos_] = peak;
        positivePeakPos_ = (positivePeakPos_ + 1) % kPeaks;
    } else if (type == 1) {
        double peak = kHigh;
        for (int k = 0; k < span && k < kRing; ++k) peak = std::min(peak, filtered_[(read - k) & (kRing - 1)]);
        negativePeaks_[negativePeakPos_] = peak;
        negativePeakPos_ = (negativePeakPos_ + 1) % kPeaks;
    }
}

void CH3_AE_ManchesterRealTimeDecoder::recomputeThresholds() {
    if (state_.endMethod() != 0) return;
    long long pos = 0, neg = 0;
    for (int k = 0; k < kPeaks; ++k) {
        pos += static_cast<long long>(positivePeaks_[k]);
        neg += static_cast<long long>(negativePeaks_[k]);
    }
    // Dividing the sum of 24 peaks by 48 gives half their average.
    setThresholds(static_cast<int>(pos / 48), static_cast<int>(neg / 48));
}

void CH3_AE_ManchesterRealTimeDecoder::resetThresholds() {
    setThresholds(300, -300);
    // The old peaks stay in place; only the start of a new preamble clears them.
    positivePeakPos_ = negativePeakPos_ = 0;
}

}  // namespace trovix
