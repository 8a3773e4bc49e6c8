/*
 * Passes events between two threads through a ring addressed by two running counters, whose
 * difference is the fill level. The writer stores an entry before it publishes the new count, and
 * the drainer reads that count before the entries, so it meets complete ones only.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderRelay.h"

#include "Platform/App/NotificationCenter.h"
#include "Platform/Logging/Log.h"

#include <string>

namespace trovix {

void CH3_AE_DecoderRelay::record(Event event) {
    const auto w = written_.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right when the counters wrap. When the ring is full the new event
    // is dropped, not the oldest.
    if (w - read_.load(std::memory_order_acquire) >= kSize) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_[w % kSize].store(event, std::memory_order_relaxed);
    written_.store(w + 1, std::memory_order_release);
}

void CH3_AE_DecoderRelay::recordFailedRender(int status) {
    // One cell serves all failures: several before a drain are each logged with the newest status.
    lastRenderStatus_.store(status, std::memory_order_relaxed);
    record(FailedInputRender);
}

int CH3_AE_DecoderRelay::drain() {
    int passed = 0;
    auto r = read_.load(std::memory_order_relaxed);
    const auto w = written_.load(std::memory_order_acquire);
    for (; r != w; ++r, ++passed) {
        const auto event = ring_[r % kSize].load(std::memory_order_relaxed);
        // The event is already copied, so its slot is freed before the observers run.
        read_.store(r + 1, std::memory_order_release);
        auto& center = platform::NotificationCenter::defaultCenter();
        switch (event) {
        case SignalStart: center.postNotificationName("kNotif_SignalStart_AE"); break;
        case SignalEnd: center.postNotificationName("kNotif_SignalEnd_AE"); break;
        case OverwrittenResult: platform::logError("ERROR - AE index out of range 1"); break;
        case FailedInputRender:
            platform::logError("AELog_Audio_AUR: " + std::to_string(lastRenderStatus_.load(std::memory_order_relaxed)));
            break;
        default: break;
        }
    }
    return passed;
}

}  // namespace trovix
