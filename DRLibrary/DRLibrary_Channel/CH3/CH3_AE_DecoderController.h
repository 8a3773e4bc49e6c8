// CH3_AE_DecoderController: the object face of one audio decoder. The
// play-and-record unit owns two, tuned to two bit rates, and feeds both from
// its render callback (`decodeSignal`). It keeps the last three packets in
// three slots, handed out oldest first by `getSignalResult` on the channel
// controller's thread; a fourth packet before a read overwrites the oldest.
// The start of an answer (the decoder going from preamble to data) and the
// end of each stored packet are recorded in the relay, which posts
// "kNotif_SignalStart_AE" and "kNotif_SignalEnd_AE" off the render thread.
//
// Settings (rate, end method, batch mode) may come from any thread: they are
// kept in atomics and taken over by the render thread at its next buffer,
// so the decoder is only ever touched by one thread. A slot's count is
// raised only after its content is complete (release) and read before the
// slot (acquire). Nothing is allocated on the render thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderRelay.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterRealTimeDecoder.h"
#include "Platform/Records/Hex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trovix {

class CH3_AE_DecoderController {
public:
    static constexpr int kResultSize = 2000;

    // Without a relay, nothing is announced (tests of the decoder alone).
    explicit CH3_AE_DecoderController(CH3_AE_DecoderRelay* relay = nullptr);

    void SetDataRate(double dataRate);
    double inputDataRate() const { return inputDataRate_.load(std::memory_order_relaxed); }
    void setDecodeMethod_EndDetectBySlience();
    void setDecodeMethod_EndDetectByLength();
    void setBatchMode(int mode);

    // Render thread.
    void decodeSignal(std::size_t frames, const std::int16_t* samples);

    // The channel controller's thread.
    platform::Bytes getSignalResult();
    static std::string getAudioDecoderVersion() { return "133"; }

    // For tests: the unread count.
    int unreadResults() const { return unused_.load(std::memory_order_acquire); }

private:
    void applySettings();

    CH3_AE_DecoderRelay* relay_;
    CH3_AE_ManchesterRealTimeDecoder decoder_;
    std::uint8_t result_[kResultSize] = {};
    int resultLength_ = 0;
    std::uint8_t slots_[3][kResultSize] = {};
    std::atomic<int> slotLengths_[3] = {};
    std::atomic<int> current_{0};
    std::atomic<int> unused_{0};
    int statePrevious_ = 0;

    std::atomic<double> inputDataRate_{0};
    std::atomic<int> pendingRate_{0};
    std::atomic<int> pendingMethod_{1};
    std::atomic<int> pendingBatch_{-1};
    int appliedRate_ = 4000;
    int appliedMethod_ = -1;
};

}  // namespace trovix
