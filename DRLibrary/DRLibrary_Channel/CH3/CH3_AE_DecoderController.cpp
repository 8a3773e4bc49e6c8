/*
 * Feeds samples to decoder_ and keeps its finished packets in a ring of three slots until they are
 * read, oldest first. decodeSignal writes the slots and getSignalResult empties them; the two meet
 * through current_, the slot written last, and unused_, the number of unread packets. Setters
 * store pending values, which applySettings hands to the decoder at the start of the next
 * decodeSignal call.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderController.h"

#include "Platform/Logging/Log.h"

#include <algorithm>
#include <cstring>

namespace trovix {

CH3_AE_DecoderController::CH3_AE_DecoderController(CH3_AE_DecoderRelay* relay) : relay_(relay) {
    pendingRate_ = 4000;
    applySettings();
}

void CH3_AE_DecoderController::SetDataRate(double dataRate) {
    inputDataRate_.store(dataRate, std::memory_order_relaxed);
    // The decoder gets the rate without its fraction, while inputDataRate_ keeps the full value.
    pendingRate_.store(static_cast<int>(dataRate), std::memory_order_release);
}

void CH3_AE_DecoderController::setDecodeMethod_EndDetectBySlience() { pendingMethod_.store(0); }
void CH3_AE_DecoderController::setDecodeMethod_EndDetectByLength() { pendingMethod_.store(1); }
// Negative modes become 0, because -1 in pendingBatch_ means that nothing is waiting.
void CH3_AE_DecoderController::setBatchMode(int mode) { pendingBatch_.store(mode > 0 ? mode : 0); }

void CH3_AE_DecoderController::applySettings() {
    const int rate = pendingRate_.load(std::memory_order_acquire);
    if (rate != appliedRate_) {
        decoder_.SetDataRate(rate);
        appliedRate_ = rate;
    }
    const int method = pendingMethod_.load();
    if (method != appliedMethod_) {
        decoder_.SetEndDetectingMethod(method);
        appliedMethod_ = method;
    }
    // Taken out as it is read, so setting the same mode again starts batch mode again, unlike rate
    // and method, which are applied only on a change.
    const int batch = pendingBatch_.exchange(-1);
    if (batch >= 0) decoder_.startBatchMode(batch);
}

void CH3_AE_DecoderController::decodeSignal(std::size_t frames, const std::int16_t* samples) {
    applySettings();
    int previous = statePrevious_;  // kept local: the loop body runs for every sample
    for (std::size_t i = 0; i < frames; ++i) {
        if (decoder_.InputSample(samples[i])) {
            resultLength_ = decoder_.GetPacket(result_, kResultSize);
            // With three unread packets the next slot holds the oldest one, which is about to be
            // lost.
            if (unused_.load(std::memory_order_acquire) >= 3 && relay_)
                relay_->record(CH3_AE_DecoderRelay::OverwrittenResult);
            int slot = current_.load(std::memory_order_relaxed) % 3 + 1;  // 0->1, 1->2, 2->3, 3->1
            std::memcpy(slots_[slot - 1], result_, static_cast<std::size_t>(resultLength_));
            slotLengths_[slot - 1].store(resultLength_, std::memory_order_relaxed);
            // Published after the slot is filled, and the count after that, so a reader that sees
            // the count finds the packet in place.
            current_.store(slot, std::memory_order_release);
            unused_.fetch_add(1, std::memory_order_acq_rel);
            if (relay_) relay_->record(CH3_AE_DecoderRelay::SignalEnd);
        }
        const int state = decoder_.GetState();
        if (state == 2 && previous == 1 && relay_) relay_->record(CH3_AE_DecoderRelay::SignalStart);
        previous = state;
    }
    // Carried into the next call so that a change from state 1 to 2 across two buffers is still
    // reported.
    statePrevious_ = previous;
}

platform::Bytes CH3_AE_DecoderController::getSignalResult() {
    const int unused = unused_.load(std::memory_order_acquire);
    if (unused <= 0) return {};
    // More than three unread means packets were overwritten. Each such call takes one off the
    // count and returns nothing until it is back to 3.
    if (unused > 3) {
        platform::logError("ERROR - AE index out of range 6");
        platform::logError("ERROR - AE index out of range 7");
        unused_.fetch_sub(1, std::memory_order_acq_rel);
        return {};
    }
    const int current = current_.load(std::memory_order_acquire);
    if (current < 1) return {};
    int slot = current;
    // Finds the oldest unread slot by stepping back around the ring: with current 2 and three
    // unread, the packets went into 3, 1, 2, so slot 3 is read.
    if (unused == 2) slot = current == 1 ? 3 : current - 1;
    if (unused == 3) slot = current == 3 ? 1 : current + 1;
    const int length = std::clamp(slotLengths_[slot - 1].load(std::memory_order_relaxed), 0, kResultSize);
    platform::Bytes out(slots_[slot - 1], slots_[slot - 1] + length);
    // Lowered after the copy, so the slot counts as unread while it is being read.
    unused_.fetch_sub(1, std::memory_order_acq_rel);
    return out;
}

}  // namespace trovix
