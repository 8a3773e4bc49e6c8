#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterRealTimeDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trovix {

namespace {

constexpr double kHigh = 32767;
constexpr double kLow = -32768;

// Low-pass coefficients; b is symmetric (b_k = b_(8-k)), a_0 = 1.
struct Coefficients {
    double b[9];
    double a[9];
};

constexpr Coefficients kBelow6000{
    {0.00122130219055, 0.009770417524403, 0.034196461335411, 0.068392922670821, 0.085491153338527, 0.068392922670821,
     0.034196461335411, 0.009770417524403, 0.00122130219055},
    {1, -2.18280371723522, 2.990304913083172, -2.530910169286827, 1.500195796490402, -0.60090342497911,
     0.160374894400523, -0.02545031672786, 0.001845385035817}};

constexpr Coefficients kFrom6000{
    {0.015790482894183, 0.126323863153463, 0.442133521037121, 0.884267042074242, 1.105333802592802, 0.884267042074242,
     0.442133521037121, 0.126323863153463, 0.015790482894183},
    {1, 0.703089537654633, 1.260523059873258, 0.553059169732008, 0.392799319753115, 0.09882634346948,
     0.030423827492119, 0.003366207326548, 0.000276155609659}};

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

CH3_AE_ManchesterRealTimeDecoder::CH3_AE_ManchesterRealTimeDecoder() { Reset(); }

void CH3_AE_ManchesterRealTimeDecoder::Reset() {
    state_.Reset();
    std::memset(raw_, 0, sizeof raw_);
    std::memset(filtered_, 0, sizeof filtered_);
    std::memset(sliced_, 0, sizeof sliced_);
    n_ = 0;
    read_ = 54;
    sampleCount_ = 0;
    silenceCount_ = 0;
    edgeType_ = 0;
    interval_ = 0;
    previousInterval_ = 99999;
    lastEdgeSample_ = 0;
    lastEdgeType_ = 0;
    high_ = 300;
    low_ = -300;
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
}

void CH3_AE_ManchesterRealTimeDecoder::SetDataRate(int dataRate) { state_.SetDataRate(dataRate); }

void CH3_AE_ManchesterRealTimeDecoder::SetEndDetectingMethod(int method) { state_.SetEndDetectingMethod(method); }

void CH3_AE_ManchesterRealTimeDecoder::startBatchMode(int count) {
    batchFlag_ = count > 0 ? 1 : 0;
    batchCount_ = count > 0 ? count : 0;
}

int CH3_AE_ManchesterRealTimeDecoder::GetPacket(std::uint8_t* destination, int capacity) {
    return state_.GetPacket(destination, capacity);
}

bool CH3_AE_ManchesterRealTimeDecoder::InputSample(std::int16_t sample) {
    raw_[n_] = sample;
    filter();
    slice();
    removeGlitches();

    const int r = read_;
    const int rp = (read_ - 1) & (kRing - 1);
    edgeType_ = sliced_[r] > sliced_[rp] ? 1 : sliced_[r] < sliced_[rp] ? 2 : 0;
    if (edgeType_ != 0 && edgeType_ != lastEdgeType_) {
        interval_ = static_cast<unsigned>(sampleCount_ - lastEdgeSample_);
        silenceCount_ = 0;
        if (lastEdgeType_ == 0) {
            // The first edge after a reset only marks the time.
            state_.ChangeState(0);
            resetThresholds();
        } else {
            onAlternatingEdge(edgeType_, interval_);
            previousInterval_ = interval_;
        }
        lastEdgeSample_ = sampleCount_;
        lastEdgeType_ = edgeType_;
    }

    if (++silenceCount_ > state_.T6) {
        silenceCount_ = 0;
        state_.ChangeState(0);
        resetThresholds();
    }

    n_ = (n_ + 1) & (kRing - 1);
    read_ = (read_ + 1) & (kRing - 1);
    ++sampleCount_;
    return state_.packetReady();
}

void CH3_AE_ManchesterRealTimeDecoder::filter() {
    if (state_.state() == 0 && forcedFilter_ <= 0 && batchFlag_ == 0) {
        filtered_[n_] = raw_[n_];
        return;
    }
    const Coefficients& c = state_.dataRate() <= 5999 ? kBelow6000 : kFrom6000;
    double y = 0;
    for (int k = 0; k <= 8; ++k) y += c.b[k] * raw_[at(-k)];
    for (int k = 1; k <= 8; ++k) y -= c.a[k] * filtered_[at(-k)];
    filtered_[n_] = y;
    if (forcedFilter_ > 0) --forcedFilter_;
}

void CH3_AE_ManchesterRealTimeDecoder::slice() {
    const double y = filtered_[n_];
    sliced_[n_] = y >= high_ ? kHigh : y <= low_ ? kLow : sliced_[at(-1)];
}

void CH3_AE_ManchesterRealTimeDecoder::removeGlitches() {
    const int rate = state_.dataRate();
    if (rate >= 6000) return;
    double& s1 = sliced_[at(-1)];
    const double s0 = sliced_[n_], s2 = sliced_[at(-2)];
    if (s2 == kLow && s1 == kHigh && s0 == kLow)
        s1 = kLow;
    else if (s2 == kHigh && s1 == kLow && s0 == kHigh)
        s1 = kHigh;
    if (rate > 4999) return;
    double& t1 = sliced_[at(-1)];
    double& t2 = sliced_[at(-2)];
    const double t0 = sliced_[n_], t3 = sliced_[at(-3)];
    if (t3 == kLow && t2 == kHigh && t1 == kHigh && t0 == kLow)
        t2 = t1 = kLow;
    else if (t3 == kHigh && t2 == kLow && t1 == kLow && t0 == kHigh)
        t2 = t1 = kHigh;
}

void CH3_AE_ManchesterRealTimeDecoder::onAlternatingEdge(int type, unsigned interval) {
    switch (state_.state()) {
    case 0: idleEdge(interval); break;
    case 1: preambleEdge(interval); break;
    default: dataEdge(interval); break;
    }
    (void)type;
}

void CH3_AE_ManchesterRealTimeDecoder::idleEdge(unsigned interval) {
    const auto& s = state_;
    const double P = previousInterval_, I = interval, S = P + I;
    if (within(S, s.T075, s.T125) && within(P, s.T025, s.T075) && within(I, s.T025, s.T075)) {
        state_.ChangeState(1);
        preambleEdges_ = 0;
        resetThresholds();
        std::memset(positivePeaks_, 0, sizeof positivePeaks_);
        std::memset(negativePeaks_, 0, sizeof negativePeaks_);
        std::memset(preambleRing_, 0, sizeof preambleRing_);
        preamblePos_ = 0;
        preambleSum_ = preambleAverage_ = 0;
        forcedFilter_ = 150;
    } else {
        resetThresholds();
    }
}

void CH3_AE_ManchesterRealTimeDecoder::preambleEdge(unsigned interval) {
    const auto& s = state_;
    const double P = previousInterval_, I = interval, S = P + I;
    const bool goodPreamble = preambleEdges_ >= kPreamble && within(preambleAverage_, s.T040, s.T060);
    const bool batchRunning = batchFlag_ == 2 && batchCount_ > 0;
    if (within(S, s.T125, s.T175) && within(I, s.T075, s.T125) && within(P, s.T025, s.T075) &&
        (goodPreamble || batchRunning)) {
        lastBit_ = 1;
        state_.ChangeState(2);
        recomputeThresholds();
        std::memset(dataIntervals_, 0, sizeof dataIntervals_);
        dataWrite_ = dataRead_ = 0;
        if (batchFlag_ == 1) batchFlag_ = 2;
        if (batchCount_ > 0)
            --batchCount_;
        else
            batchFlag_ = 0;
    } else if (within(S, s.T075, s.T125)) {
        ++preambleEdges_;
        addPeak(edgeType_);
        if (positivePeakPos_ == 21) recomputeThresholds();
        addPreambleInterval(interval);
    } else {
        state_.ChangeState(0);
        resetThresholds();
    }
}

void CH3_AE_ManchesterRealTimeDecoder::addPreambleInterval(unsigned interval) {
    const double T = state_.T;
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
    if ((dataWrite_ - dataRead_ + kIntervals) % kIntervals >= 5) {
        const auto& s = state_;
        const double T = s.T;
        const double i0 = dataIntervals_[dataRead_];
        const double i1 = dataIntervals_[(dataRead_ + 1) % kIntervals];
        const double i2 = dataIntervals_[(dataRead_ + 2) % kIntervals];
        const double i3 = dataIntervals_[(dataRead_ + 3) % kIntervals];
        const double two175 = s.T175, two225 = s.T225;
        int advance = 0;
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
            flipBit();
            sameBit();
            advance = 3;
        } else if (within(i1, s.T075, 2 * T)) {
            flipBit();
            flipBit();
            advance = 2;
        } else {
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
    if (type == 2) {
        double peak = kLow;
        for (int k = 0; k < span && k < kRing; ++k) peak = std::max(peak, filtered_[(read_ - k) & (kRing - 1)]);
        positivePeaks_[positivePeakPos_] = peak;
        positivePeakPos_ = (positivePeakPos_ + 1) % kPeaks;
    } else if (type == 1) {
        double peak = kHigh;
        for (int k = 0; k < span && k < kRing; ++k) peak = std::min(peak, filtered_[(read_ - k) & (kRing - 1)]);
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
    high_ = static_cast<int>(pos / 48);
    low_ = static_cast<int>(neg / 48);
}

void CH3_AE_ManchesterRealTimeDecoder::resetThresholds() {
    high_ = 300;
    low_ = -300;
    positivePeakPos_ = negativePeakPos_ = 0;
}

}  // namespace trovix
