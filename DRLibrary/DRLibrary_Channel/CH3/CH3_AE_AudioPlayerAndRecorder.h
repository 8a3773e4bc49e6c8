// CH3_AE_AudioPlayerAndRecorder: owns the full-duplex audio unit
// (platform::AudioUnit) of the audio-jack reader link: 44,100 frames/s,
// stereo 16-bit big-endian out, mono 16-bit in. Its render callback, run on
// the unit's render thread for every output buffer, pulls as many microphone
// samples into a scratch buffer on the stack, hands them to decoder 1 and,
// when its rate is above 0, to decoder 2, then lets the command generator
// fill the output. A failed microphone render skips decoders and generator
// and hands the status back.
//
// A set-up step that fails logs its "AudioLog - Error n", runs the recovery
// step (CH3_AE_Recoverwav) and cycles the audio session (inactive, then
// active); the next start tries again. While the unit runs, the decoders'
// relay is drained every 5 ms on the queue "audio relay".
//
// Owned by its link; start and stop on the caller's thread (under a lock of
// the object), the settings from any thread; nothing is allocated on the
// render thread.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_CommandGenerator.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderRelay.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
class AudioUnit;
class TaskQueue;
}  // namespace platform

namespace trovix {

class CH3_AE_AudioPlayerAndRecorder : public std::enable_shared_from_this<CH3_AE_AudioPlayerAndRecorder> {
public:
    // The most frames one render call may ask for.
    static constexpr std::size_t kMaxFrames = 4096;

    CH3_AE_AudioPlayerAndRecorder();
    ~CH3_AE_AudioPlayerAndRecorder();
    CH3_AE_AudioPlayerAndRecorder(const CH3_AE_AudioPlayerAndRecorder&) = delete;
    CH3_AE_AudioPlayerAndRecorder& operator=(const CH3_AE_AudioPlayerAndRecorder&) = delete;

    // Not owned; the link keeps both alive together.
    void SetCommandGenerator(CH3_AE_CommandGenerator* generator) { commander_.store(generator); }

    void startPlayerAndRecorder();
    void stopPlayerAndRecorderAndReset();
    void startAudioUnit();
    bool isRunning() const { return running_.load(); }

    void SetDataRate(double dataRate);
    void SetDataRate(double dataRate, double dataRate2);
    void setDecodeMethod_EndDetectBySlience();
    void setDecodeMethod_EndDetectByLength();
    void setBatchMode(int mode);

    platform::Bytes getSignalResult();
    double getSignalFrequency() const { return receivedFrequency_.load(); }
    std::string getAudioDecoderVersion() const { return CH3_AE_DecoderController::getAudioDecoderVersion(); }

    // Render thread.
    int renderCallback(std::size_t frames, std::uint8_t* output);

    CH3_AE_DecoderController& decoderController1() { return decoder1_; }
    CH3_AE_DecoderController& decoderController2() { return decoder2_; }
    CH3_AE_DecoderRelay& relay() { return relay_; }
    // Input renders that failed (render thread counts, tests read).
    std::uint64_t failedInputRenders() const { return failedRenders_.load(); }

private:
    bool setupAudioUnit();
    void audioUnitSetupAndStart();
    void disposeUnitLocked();
    void startRelay();

    std::mutex mutex_;
    std::atomic<CH3_AE_CommandGenerator*> commander_{nullptr};
    std::shared_ptr<platform::AudioUnit> audioUnit_;
    // The unit the render thread may use (set while running).
    std::atomic<platform::AudioUnit*> renderUnit_{nullptr};
    std::atomic<bool> running_{false};
    CH3_AE_DecoderRelay relay_;
    CH3_AE_DecoderController decoder1_{&relay_};
    CH3_AE_DecoderController decoder2_{&relay_};
    std::atomic<double> receivedFrequency_{0};
    std::atomic<std::uint64_t> failedRenders_{0};
    std::shared_ptr<platform::TaskQueue> relayQueue_;
    platform::TaskHandle relayTimer_;
};

}  // namespace trovix
