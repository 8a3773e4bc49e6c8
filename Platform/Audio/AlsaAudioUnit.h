// The full-duplex audio unit on ALSA: the playback and capture devices that
// AlsaAudioDevices names, opened through AlsaDriver at `initialize` at the
// formats set (44,100 Hz; stereo 16-bit big-endian out and mono 16-bit in as
// the reader link asks, though any linear 16-bit format is taken).
//
// What the devices grant is checked: a rate other than the one asked for is
// refused (`initialize` fails with -EINVAL; a plug layer that converts the
// rate grants ours, so it is used as given); a period other than 512 frames
// is taken, and the render callback is still fed in pieces of 512 frames.
// Playback and capture are linked so that they start together, and playback
// starts only when two pieces are queued (two pieces of silence first),
// which leaves the render thread two pieces of margin.
//
// `start` runs a render thread that asks for real-time scheduling (unless the
// device settings say not to; it goes on without it, with one info line per
// unit, where the host refuses) and, per piece,
// reads 512 capture frames (gathering short reads), runs the render callback
// (which pulls them through `renderInput`) and writes what the callback made.
// An xrun (-EPIPE) or a suspend (-ESTRPIPE) is recovered by resuming, or by
// preparing both devices and queueing the two pieces of silence again; the
// loop goes on. Any other failure means the device is gone: the loop ends and
// the ALSA session begins an interruption, which ends when the device returns.
//
// Owned by its maker; set-up and start/stop from one thread at a time; the
// callback and `renderInput` on the render thread, which allocates nothing
// (its buffers are made at `initialize`).
#pragma once

#include "Platform/Audio/AlsaDriver.h"
#include "Platform/Audio/AudioUnit.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

class AlsaAudioUnit : public AudioUnit {
public:
    // Frames per render callback; also the period asked for.
    static constexpr std::size_t kPeriodFrames = 512;
    // Pieces of silence queued before playback starts (and again after an xrun).
    static constexpr std::size_t kPrimePieces = 2;
    // The render thread's first-in first-out priority: low, above normal threads.
    static constexpr int kRealtimePriority = 10;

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

    // Pieces the render thread has completed; xruns and suspends it recovered.
    std::uint64_t periodsRendered() const { return periods_.load(); }
    std::uint64_t xrunsRecovered() const { return xruns_.load(); }
    // The period the playback device granted (0 before `initialize`).
    std::size_t grantedPeriodFrames() const { return grantedPeriod_; }

private:
    using Pcm = AlsaDriver::Pcm;
    void renderLoop();
    bool prime();
    bool recover(Pcm* pcm, long error);
    bool readPiece();
    bool writePiece();
    void deviceVanished();

    std::shared_ptr<AlsaDriver> driver_;
    bool inputEnabled_ = false;
    AudioStreamFormat outputFormat_{44100.0, 2, 16, true, true, true};
    AudioStreamFormat inputFormat_{44100.0, 1, 16, true, true, false};
    RenderCallback callback_;
    Pcm* playback_ = nullptr;
    Pcm* capture_ = nullptr;
    bool linked_ = false;
    std::size_t grantedPeriod_ = 0;
    bool realtime_ = true;
    bool realtimeRefusalLogged_ = false;
    std::vector<std::uint8_t> outputBuffer_;
    std::vector<std::uint8_t> silence_;
    std::vector<std::int16_t> inputBuffer_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> periods_{0};
    std::atomic<std::uint64_t> xruns_{0};
};

}  // namespace platform
