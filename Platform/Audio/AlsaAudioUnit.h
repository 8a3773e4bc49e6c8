// The full-duplex audio unit on ALSA: the playback and capture devices that
// AlsaAudioDevices names, opened at `initialize` with 512-frame periods at
// the formats set (44,100 Hz; stereo 16-bit big-endian out and mono 16-bit in
// as the reader link asks, though any linear 16-bit format is taken), and a
// render thread started by `start` that, per period, reads the capture
// period, runs the render callback (which pulls it through `renderInput`)
// and writes what the callback made. Over- and under-runs are recovered and
// the loop goes on; a device that vanishes ends the loop and is reported to
// the ALSA session as an interruption begin.
//
// Owned by its maker; set-up and start/stop from one thread at a time; the
// callback and `renderInput` on the render thread, which allocates nothing
// (its buffers are made at `initialize`).
#pragma once

#include "Platform/Audio/AlsaHandles.h"
#include "Platform/Audio/AudioUnit.h"

#include <atomic>
#include <thread>
#include <vector>

namespace platform {

class AlsaAudioUnit : public AudioUnit {
public:
    static constexpr std::size_t kPeriodFrames = 512;

    AlsaAudioUnit() = default;
    ~AlsaAudioUnit() override;
    AlsaAudioUnit(const AlsaAudioUnit&) = delete;
    AlsaAudioUnit& operator=(const AlsaAudioUnit&) = delete;

    int enableInput(bool enable) override;
    int setOutputFormat(const AudioStreamFormat& format) override;
    int setInputFormat(const AudioStreamFormat& format) override;
    int setRenderCallback(RenderCallback callback) override;
    int initialize() override;
    int start() override;
    int stop() override;
    int uninitialize() override;
    int renderInput(std::size_t frames, std::int16_t* into) override;

    // Periods the render thread has completed; xruns it recovered.
    std::uint64_t periodsRendered() const { return periods_.load(); }
    std::uint64_t xrunsRecovered() const { return xruns_.load(); }

private:
    void renderLoop();
    void deviceVanished();

    bool inputEnabled_ = false;
    AudioStreamFormat outputFormat_{44100.0, 2, 16, true, true, true};
    AudioStreamFormat inputFormat_{44100.0, 1, 16, true, true, false};
    RenderCallback callback_;
    snd_pcm_t* playback_ = nullptr;
    snd_pcm_t* capture_ = nullptr;
    std::vector<std::uint8_t> outputBuffer_;
    std::vector<std::int16_t> inputBuffer_;
    std::size_t inputFrames_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> periods_{0};
    std::atomic<std::uint64_t> xruns_{0};
};

}  // namespace platform
