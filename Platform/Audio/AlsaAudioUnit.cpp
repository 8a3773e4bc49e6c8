#include "Platform/Audio/AlsaAudioUnit.h"

#include "Platform/Audio/AlsaAudioDevices.h"
#include "Platform/Audio/AlsaAudioSession.h"
#include "Platform/Audio/AlsaHandles.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

snd_pcm_format_t pcmFormat(const AudioStreamFormat& f) {
    if (f.bitsPerChannel != 16 || !f.isSignedInteger) return SND_PCM_FORMAT_UNKNOWN;
    return f.isBigEndian ? SND_PCM_FORMAT_S16_BE : SND_PCM_FORMAT_S16_LE;
}

int configure(snd_pcm_t* pcm, const AudioStreamFormat& f) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int rc = snd_pcm_hw_params_any(pcm, hw);
    if (rc < 0) return rc;
    unsigned rate = static_cast<unsigned>(f.sampleRate);
    snd_pcm_uframes_t period = AlsaAudioUnit::kPeriodFrames;
    snd_pcm_uframes_t buffer = AlsaAudioUnit::kPeriodFrames * 4;
    int dir = 0;
    if ((rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (rc = snd_pcm_hw_params_set_format(pcm, hw, pcmFormat(f))) < 0 ||
        (rc = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(f.channelsPerFrame))) < 0 ||
        (rc = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir)) < 0 ||
        (rc = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0 ||
        (rc = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 || (rc = snd_pcm_hw_params(pcm, hw)) < 0)
        return rc;
    return snd_pcm_prepare(pcm);
}

}  // namespace

AlsaAudioUnit::~AlsaAudioUnit() {
    stop();
    uninitialize();
}

int AlsaAudioUnit::enableInput(bool enable) {
    inputEnabled_ = enable;
    return 0;
}

int AlsaAudioUnit::setOutputFormat(const AudioStreamFormat& format) {
    if (pcmFormat(format) == SND_PCM_FORMAT_UNKNOWN || format.channelsPerFrame < 1) return -EINVAL;
    outputFormat_ = format;
    return 0;
}

int AlsaAudioUnit::setInputFormat(const AudioStreamFormat& format) {
    if (pcmFormat(format) == SND_PCM_FORMAT_UNKNOWN || format.channelsPerFrame != 1) return -EINVAL;
    inputFormat_ = format;
    return 0;
}

int AlsaAudioUnit::setRenderCallback(RenderCallback callback) {
    if (running_) return -EBUSY;
    callback_ = std::move(callback);
    return 0;
}

int AlsaAudioUnit::initialize() {
    if (playback_) return 0;
    const auto names = AlsaAudioDevices::names();
    int rc = alsa::openPcm(&playback_, names.playback, false, false);
    if (rc == 0) rc = configure(playback_, outputFormat_);
    if (rc == 0 && inputEnabled_) {
        rc = alsa::openPcm(&capture_, names.capture, true, false);
        if (rc == 0) rc = configure(capture_, inputFormat_);
    }
    if (rc != 0) {
        uninitialize();
        return rc;
    }
    outputBuffer_.assign(kPeriodFrames * static_cast<std::size_t>(outputFormat_.bytesPerFrame()), 0);
    inputBuffer_.assign(kPeriodFrames, 0);
    return 0;
}

int AlsaAudioUnit::start() {
    if (!playback_) return -EBADFD;
    if (running_) return 0;
    running_ = true;
    thread_ = std::thread([this] { renderLoop(); });
    return 0;
}

int AlsaAudioUnit::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (playback_) snd_pcm_drop(playback_);
    if (capture_) snd_pcm_drop(capture_);
    return 0;
}

int AlsaAudioUnit::uninitialize() {
    if (running_) stop();
    if (playback_) snd_pcm_close(playback_);
    if (capture_) snd_pcm_close(capture_);
    playback_ = capture_ = nullptr;
    return 0;
}

int AlsaAudioUnit::renderInput(std::size_t frames, std::int16_t* into) {
    if (!capture_) return -ENODEV;
    const std::size_t n = std::min(frames, inputFrames_);
    std::memcpy(into, inputBuffer_.data(), n * sizeof(std::int16_t));
    std::fill(into + n, into + frames, std::int16_t{0});
    return 0;
}

void AlsaAudioUnit::renderLoop() {
    if (capture_) snd_pcm_start(capture_);
    const std::size_t bytesPerFrame = static_cast<std::size_t>(outputFormat_.bytesPerFrame());
    while (running_) {
        inputFrames_ = 0;
        if (capture_) {
            snd_pcm_sframes_t got = snd_pcm_readi(capture_, inputBuffer_.data(), kPeriodFrames);
            if (got == -ENODEV) return deviceVanished();
            if (got < 0) {
                if (snd_pcm_recover(capture_, static_cast<int>(got), 1) < 0) return deviceVanished();
                ++xruns_;
                snd_pcm_start(capture_);
                continue;
            }
            inputFrames_ = static_cast<std::size_t>(got);
            if (got == 0) continue;
        }
        const std::size_t frames = capture_ ? inputFrames_ : kPeriodFrames;
        if (callback_) callback_(frames, outputBuffer_.data());
        std::size_t written = 0;
        while (written < frames && running_) {
            snd_pcm_sframes_t put = snd_pcm_writei(playback_, outputBuffer_.data() + written * bytesPerFrame,
                                                   frames - written);
            if (put == -ENODEV) return deviceVanished();
            if (put < 0) {
                if (snd_pcm_recover(playback_, static_cast<int>(put), 1) < 0) return deviceVanished();
                ++xruns_;
                continue;
            }
            written += static_cast<std::size_t>(put);
        }
        ++periods_;
    }
}

void AlsaAudioUnit::deviceVanished() {
    running_ = false;
    // Reported from a thread of its own: the session's observers stop and
    // dispose of this unit, which joins the render thread.
    std::thread([] {
        if (auto session = std::dynamic_pointer_cast<AlsaAudioSession>(AudioSession::shared()))
            session->reportInterruption(AudioSession::Interruption::Began);
    }).detach();
}

}  // namespace platform
