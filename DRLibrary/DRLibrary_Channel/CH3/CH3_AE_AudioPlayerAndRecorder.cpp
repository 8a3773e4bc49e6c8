/*
 * Builds and tears down the audio unit under mutex_, and routes each render call from the
 * microphone through the decoders to the command generator. The unit is reachable two ways:
 * audioUnit_ owns it for the locked side, while renderUnit_ and running_ let the render thread
 * reach it without a lock. A start replaces any earlier unit and then starts the relay timer; a
 * stop undoes both and drains the relay once more. Settings are passed on to the two decoders, and
 * results are read back from them in a fixed order.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioPlayerAndRecorder.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_Recoverwav.h"
#include "Platform/Audio/AudioUnit.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <cstring>

namespace trovix {

namespace {

constexpr auto kRelayPeriod = std::chrono::milliseconds(5);

// Two channels of 16 bits make 4 bytes a frame, which must match the 4 bytes, high byte first,
// that the generator writes for each frame.
const platform::AudioStreamFormat kOutputFormat{44100.0, 2, 16, true, true, true};
const platform::AudioStreamFormat kInputFormat{44100.0, 1, 16, true, true, false};

}  // namespace

CH3_AE_AudioPlayerAndRecorder::CH3_AE_AudioPlayerAndRecorder() {
    decoder1_.setDecodeMethod_EndDetectByLength();
    decoder2_.setDecodeMethod_EndDetectByLength();
}

CH3_AE_AudioPlayerAndRecorder::~CH3_AE_AudioPlayerAndRecorder() {
    std::lock_guard lock(mutex_);
    // A unit still present here means no stop came after the last successful start. It has to go
    // before the members do, because its render callback holds a plain pointer to this object.
    if (audioUnit_) {
        platform::logError("AudioLog - Error 30");
        disposeUnitLocked();
    }
    relayTimer_.cancel();
}

void CH3_AE_AudioPlayerAndRecorder::startPlayerAndRecorder() { audioUnitSetupAndStart(); }

void CH3_AE_AudioPlayerAndRecorder::audioUnitSetupAndStart() {
    bool ok = false;
    {
        std::lock_guard lock(mutex_);
        if (audioUnit_) disposeUnitLocked();
        ok = setupAudioUnit();
        // A failed set-up can leave a half-configured unit behind, so it is dropped before the
        // lock is released.
        if (!ok) disposeUnitLocked();
    }
    if (!ok) {
        auto session = CH3_AE_AudioController::sharedController();
        session->deactivateAudioSession();
        session->activateAudioSession();
        return;
    }
    // startRelay locks mutex_ itself, so it must run after the block above has released it; a
    // std::mutex cannot be locked twice by one thread.
    startRelay();
}

// The caller holds mutex_. On failure the unit stays in audioUnit_ for the caller to dispose of.
bool CH3_AE_AudioPlayerAndRecorder::setupAudioUnit() {
    auto fail = [](const std::string& message) {
        platform::logError(message);
        CH3_AE_Recoverwav::TryRecover();
        return false;
    };
    int status = 0;
    audioUnit_ = platform::AudioUnit::make(&status);
    if (!audioUnit_ || status != 0) return fail("AudioLog - Error 8");
    if ((status = audioUnit_->enableInput(true)) != 0)
        return fail("couldn't enable input on the remote I/O unit " + std::to_string(status));
    if (audioUnit_->setOutputFormat(kOutputFormat) != 0) return fail("AudioLog - Error 3");
    if (audioUnit_->setInputFormat(kInputFormat) != 0) return fail("AudioLog - Error 4");
    std::weak_ptr<CH3_AE_AudioPlayerAndRecorder> weak = weak_from_this();
    CH3_AE_AudioPlayerAndRecorder* self = this;
    if (audioUnit_->setRenderCallback(
            [self](std::size_t frames, std::uint8_t* output) { return self->renderCallback(frames, output); }) != 0)
        return fail("AudioLog - Error 6");
    if (audioUnit_->initialize() != 0) return fail("AudioLog - Error 9");
    // Both are set before start(), because renderCallback returns without doing anything unless it
    // finds the pointer and the flag, and calls may begin as soon as the unit starts.
    renderUnit_.store(audioUnit_.get(), std::memory_order_release);
    running_.store(true, std::memory_order_release);
    if (audioUnit_->start() != 0) {
        running_.store(false);
        renderUnit_.store(nullptr);
        return fail("AudioLog - Error 7");
    }
    (void)weak;
    return true;
}

void CH3_AE_AudioPlayerAndRecorder::disposeUnitLocked() {
    // The flag falls first so that new render calls turn back at once; the unit is then stopped
    // before its pointer is cleared and its owner released.
    running_.store(false, std::memory_order_release);
    if (!audioUnit_) return;
    if (audioUnit_->stop() != 0) platform::logError("AudioLog - Error 10");
    audioUnit_->uninitialize();
    renderUnit_.store(nullptr, std::memory_order_release);
    audioUnit_.reset();
}

void CH3_AE_AudioPlayerAndRecorder::stopPlayerAndRecorderAndReset() {
    {
        std::lock_guard lock(mutex_);
        disposeUnitLocked();
        relayTimer_.cancel();
    }
    // Picks up what was recorded after the timer's last run.
    relay_.drain();
}

// Restarts the existing unit without rebuilding it; with no unit it does nothing.
void CH3_AE_AudioPlayerAndRecorder::startAudioUnit() {
    std::lock_guard lock(mutex_);
    if (!audioUnit_) return;
    if (audioUnit_->stop() != 0) platform::logError("AudioLog - Error 11");
    if (audioUnit_->start() != 0) platform::logError("AudioLog - Error 12");
}

void CH3_AE_AudioPlayerAndRecorder::startRelay() {
    // The timer holds a weak pointer, so it does not keep this object alive. The object must be
    // owned by a shared_ptr, or lock() yields null and nothing is drained.
    std::weak_ptr<CH3_AE_AudioPlayerAndRecorder> weak = weak_from_this();
    std::lock_guard lock(mutex_);
    if (!relayQueue_) relayQueue_ = platform::Scheduler::current()->makeSerialQueue("audio relay");
    relayTimer_.cancel();
    relayTimer_ = relayQueue_->postRepeating(kRelayPeriod, [weak] {
        if (auto self = weak.lock()) self->relay_.drain();
    });
}

void CH3_AE_AudioPlayerAndRecorder::SetDataRate(double dataRate) {
    decoder1_.SetDataRate(dataRate);
    // A rate of -1 switches decoder 2 off, since renderCallback feeds it only when its rate is
    // above 0.
    decoder2_.SetDataRate(-1.0);
}

void CH3_AE_AudioPlayerAndRecorder::SetDataRate(double dataRate, double dataRate2) {
    decoder1_.SetDataRate(dataRate);
    decoder2_.SetDataRate(dataRate2);
}

void CH3_AE_AudioPlayerAndRecorder::setDecodeMethod_EndDetectBySlience() {
    decoder1_.setDecodeMethod_EndDetectBySlience();
    decoder2_.setDecodeMethod_EndDetectBySlience();
}

void CH3_AE_AudioPlayerAndRecorder::setDecodeMethod_EndDetectByLength() {
    decoder1_.setDecodeMethod_EndDetectByLength();
    decoder2_.setDecodeMethod_EndDetectByLength();
}

void CH3_AE_AudioPlayerAndRecorder::setBatchMode(int mode) {
    decoder1_.setBatchMode(mode);
    decoder2_.setBatchMode(mode);
}

// Decoder 1 has priority; decoder 2 is asked only when decoder 1 has nothing. The stored frequency
// is the rate set at the time of reading, and it becomes decoder 2's even when both are empty.
platform::Bytes CH3_AE_AudioPlayerAndRecorder::getSignalResult() {
    auto result = decoder1_.getSignalResult();
    if (!result.empty()) {
        receivedFrequency_.store(decoder1_.inputDataRate());
        return result;
    }
    receivedFrequency_.store(decoder2_.inputDataRate());
    return decoder2_.getSignalResult();
}

int CH3_AE_AudioPlayerAndRecorder::renderCallback(std::size_t frames, std::uint8_t* output) {
    platform::AudioUnit* unit = renderUnit_.load(std::memory_order_acquire);
    if (!running_.load(std::memory_order_acquire) || !unit) return 0;
    if (frames > kMaxFrames) return -50;
    std::int16_t scratch[kMaxFrames];
    std::memset(scratch, 0, frames * sizeof(std::int16_t));
    const int status = unit->renderInput(frames, scratch);
    if (status != 0) {
        failedRenders_.fetch_add(1, std::memory_order_relaxed);
        relay_.recordFailedRender(status);
        return status;
    }
    decoder1_.decodeSignal(frames, scratch);
    if (decoder2_.inputDataRate() > 0) decoder2_.decodeSignal(frames, scratch);
    // Without a generator the output buffer is left as it was passed in.
    if (auto* generator = commander_.load(std::memory_order_acquire))
        generator->playerCallbackHandler(frames, output);
    return 0;
}

}  // namespace trovix
