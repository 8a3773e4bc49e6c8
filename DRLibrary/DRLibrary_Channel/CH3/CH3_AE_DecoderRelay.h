// CH3_AE_DecoderRelay: carries what the audio decoders report from the
// render thread to the rest of the kit without allocating or locking there.
// The render thread records events ("kNotif_SignalStart_AE",
// "kNotif_SignalEnd_AE", an overwritten result) in a fixed ring; `drain`,
// run off that thread, posts the notifications on the default center in the
// order they happened (an end only after its result was stored) and writes
// the error lines. While the unit runs, the player-recorder drains every
// 5 ms on a queue of its own; the ring holds 256 events, and events beyond
// that before a drain are counted as lost.
//
// One writer (the render thread) and one drainer at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace trovix {

class CH3_AE_DecoderRelay {
public:
    enum Event : std::uint8_t { SignalStart = 1, SignalEnd = 2, OverwrittenResult = 3, FailedInputRender = 4 };

    // Render thread.
    void record(Event event);
    // A failed microphone render and its status ("AELog_Audio_AUR: %d").
    void recordFailedRender(int status);
    // Any thread but the render thread: posts and logs what was recorded;
    // answers how many events it passed on.
    int drain();
    std::uint64_t lostEvents() const { return lost_.load(); }

private:
    static constexpr std::uint32_t kSize = 256;
    std::array<std::atomic<std::uint8_t>, kSize> ring_{};
    std::atomic<std::uint32_t> written_{0};
    std::atomic<std::uint32_t> read_{0};
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<int> lastRenderStatus_{0};
};

}  // namespace trovix
