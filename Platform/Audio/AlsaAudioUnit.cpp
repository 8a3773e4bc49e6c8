/*
 * Moves audio between a capture and a playback device in pieces of 512 frames on a thread of its
 * own. initialize opens the devices and sizes the buffers, start launches renderLoop, and each
 * turn of the loop fills inputBuffer_, lets the callback fill outputBuffer_ and writes that out.
 * The atomic running_ is the shared switch: stop clears it and joins, while a loop that loses its
 * device clears it itself and leaves its thread to be joined by a later start, stop or
 * uninitialize.
 */
#include "Platform/Audio/AlsaAudioUnit.h"

#include "Platform/Audio/AlsaAudioDevices.h"
#include "Platform/Audio/AlsaAudioSession.h"
#include "Platform/Logging/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

bool linear16(const AudioStreamFormat& f) { return f.bitsPerChannel == 16 && f.isSignedInteger; }

// The buffer asked for is four periods, 2048 frames. Playback gets a threshold of 2 * 512 = 1024
// frames, so it starts once prime's second piece is in; capture gets 1, so a first read starts it.
AlsaDriver::PcmSettings settingsFor(const AudioStreamFormat& f, std::size_t startThreshold) {
    AlsaDriver::PcmSettings s;
    s.rate = static_cast<unsigned>(f.sampleRate);
    s.channels = static_cast<unsigned>(f.channelsPerFrame);
    s.bigEndian = f.isBigEndian;
    s.periodFrames = AlsaAudioUnit::kPeriodFrames;
    s.bufferFrames = AlsaAudioUnit::kPeriodFrames * 4;
    s.startThreshold = startThreshold;
    return s;
}

// Opens and negotiates one device; a rate other than ours is refused, as the
// reader's bit timing is counted in frames of that rate.
int openDevice(AlsaDriver& driver, AlsaDriver::Pcm** pcm, const std::string& name, bool capture,
               const AlsaDriver::PcmSettings& settings, AlsaDriver::PcmGranted* granted) {
    int rc = driver.openPcm(pcm, name, capture, false);
    if (rc < 0) return rc;
    // A failure from here on leaves *pcm open; initialize closes it through uninitialize.
    if ((rc = driver.configurePcm(*pcm, settings, granted)) < 0) return rc;
    if (granted->rate != settings.rate) {
        logWarning("Audio device \"" + name + "\" offers " + std::to_string(granted->rate) + " Hz, not " +
                   std::to_string(settings.rate) + " Hz; name its plug device (plughw:) to have the rate converted");
        return -EINVAL;
    }
    return 0;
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
    if (!linear16(format) || format.channelsPerFrame < 1) return -EINVAL;
    outputFormat_ = format;
    return 0;
}

int AlsaAudioUnit::setInputFormat(const AudioStreamFormat& format) {
    if (!linear16(format) || format.channelsPerFrame != 1) return -EINVAL;
    inputFormat_ = format;
    return 0;
}

int AlsaAudioUnit::setRenderCallback(RenderCallback callback) {
    // The render thread calls callback_ without a lock, so it must not change while the loop runs.
    if (running_) return -EBUSY;
    callback_ = std::move(callback);
    return 0;
}

int AlsaAudioUnit::initialize() {
    if (playback_) return 0;
    driver_ = AlsaDriver::shared();
    const auto names = AlsaAudioDevices::names();
    AlsaDriver::PcmGranted out, in;
    int rc = openDevice(*driver_, &playback_, names.playback, false,
                        settingsFor(outputFormat_, kPrimePieces * kPeriodFrames), &out);
    if (rc == 0 && inputEnabled_)
        rc = openDevice(*driver_, &capture_, names.capture, true, settingsFor(inputFormat_, 1), &in);
    if (rc != 0) {
        uninitialize();
        return rc;
    }
    grantedPeriod_ = out.periodFrames;
    realtime_ = names.realtimeRenderThread;
    if (out.periodFrames != kPeriodFrames || (capture_ && in.periodFrames != kPeriodFrames))
        logInfo("Audio devices run periods of " + std::to_string(out.periodFrames) + " (out) and " +
                std::to_string(capture_ ? in.periodFrames : 0) + " (in) frames; rendering in pieces of " +
                std::to_string(kPeriodFrames));
    // Linked, the two start (and stop on an xrun) together; plugins that
    // cannot link get the capture started right after the playback.
    linked_ = capture_ && driver_->link(playback_, capture_) == 0;
    // At 4 bytes a frame the output piece takes 512 * 4 = 2048 bytes. Input is mono, so 512
    // samples make its piece.
    outputBuffer_.assign(kPeriodFrames * static_cast<std::size_t>(outputFormat_.bytesPerFrame()), 0);
    silence_.assign(outputBuffer_.size(), 0);
    inputBuffer_.assign(kPeriodFrames, 0);
    return 0;
}

int AlsaAudioUnit::start() {
    if (!playback_) return -EBADFD;
    if (running_) return 0;
    if (thread_.joinable()) thread_.join();  // a loop that ended when its device went
    // Set before the thread exists: renderLoop would otherwise find it false and end at once.
    running_ = true;
    thread_ = std::thread([this] { renderLoop(); });
    return 0;
}

// The loop looks at running_ only between driver calls, so the join waits for a blocking read or
// write to return. The devices are dropped after the join because a handle may be used by one
// thread at a time. Must not be called from the render callback, as the thread would then join
// itself.
int AlsaAudioUnit::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (playback_) driver_->drop(playback_);
    if (capture_) driver_->drop(capture_);
    return 0;
}

int AlsaAudioUnit::uninitialize() {
    // A loop that ended by itself leaves running_ false but the thread joinable, so both are
    // tested.
    if (running_ || thread_.joinable()) stop();
    if (capture_) driver_->closePcm(capture_);
    if (playback_) driver_->closePcm(playback_);
    playback_ = capture_ = nullptr;
    linked_ = false;
    return 0;
}

int AlsaAudioUnit::renderInput(std::size_t frames, std::int16_t* into) {
    if (!capture_) return -ENODEV;
    const std::size_t n = std::min(frames, inputBuffer_.size());
    std::memcpy(into, inputBuffer_.data(), n * sizeof(std::int16_t));
    // A request beyond one piece is filled up with silence: of 600 frames, 512 are captured and 88
    // are zero.
    std::fill(into + n, into + frames, std::int16_t{0});
    return 0;
}

void AlsaAudioUnit::renderLoop() {
    if (realtime_ && driver_->requestRealtimeScheduling(kRealtimePriority) != 0 && !realtimeRefusalLogged_) {
        realtimeRefusalLogged_ = true;
        logInfo("Audio render thread runs without real-time scheduling: the host refused it");
    }
    // A stop drops both devices, which then need preparing before they run again.
    if (driver_->prepare(playback_) < 0 || (capture_ && driver_->prepare(capture_) < 0) || !prime())
        return deviceVanished();
    while (running_) {
        const bool read = readPiece();
        // A false read means a stop or a lost device; running_ tells them apart, so that a stop
        // begins no interruption.
        if (!running_) return;
        if (!read) return deviceVanished();
        // The buffer is not cleared between pieces: whatever the callback leaves unwritten is
        // played again from the piece before.
        if (callback_) callback_(kPeriodFrames, outputBuffer_.data());
        if (!writePiece()) return running_ ? deviceVanished() : void();
        ++periods_;
    }
}

// Two pieces of silence ahead of the first piece rendered; the second one
// reaches the start threshold and starts the playback (and the linked capture).
bool AlsaAudioUnit::prime() {
    const std::size_t bytesPerFrame = static_cast<std::size_t>(outputFormat_.bytesPerFrame());
    for (std::size_t piece = 0; piece < kPrimePieces; ++piece) {
        std::size_t put = 0;
        while (put < kPeriodFrames) {
            // True on a stop as well, so that it is not taken for a lost device; the callers test
            // running_ next.
            if (!running_) return true;
            const long w = driver_->writeFrames(playback_, silence_.data() + put * bytesPerFrame, kPeriodFrames - put);
            if (w > 0)
                put += static_cast<std::size_t>(w);
            else if (w != 0 && w != -EAGAIN)
                return false;
        }
    }
    if (capture_ && !linked_) driver_->start(capture_);  // already running is fine: it starts on read too
    return true;
}

// Counts the event on entry, whatever the outcome. A device still waking gets up to 100 more
// resumes 10 ms apart, about a second, and a resume that succeeds queues no silence. Otherwise
// both devices are stopped and prepared, even if only one failed, so that they restart with the
// full 1024 frames of silence queued.
bool AlsaAudioUnit::recover(Pcm* pcm, long error) {
    ++xruns_;
    if (error == -ESTRPIPE) {
        int rc = driver_->resume(pcm);
        for (int tries = 0; rc == -EAGAIN && tries < 100 && running_; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the card is still waking
            rc = driver_->resume(pcm);
        }
        if (rc == 0) return true;
    }
    driver_->drop(playback_);
    if (capture_) driver_->drop(capture_);
    if (driver_->prepare(playback_) < 0 || (capture_ && driver_->prepare(capture_) < 0)) return false;
    return prime();
}

// False when the device is gone (or the unit stops).
bool AlsaAudioUnit::readPiece() {
    if (!capture_) return true;
    std::size_t got = 0;
    while (got < kPeriodFrames) {
        if (!running_) return false;
        const long r = driver_->readFrames(capture_, inputBuffer_.data() + got, kPeriodFrames - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r == -EPIPE || r == -ESTRPIPE) {
            if (!recover(capture_, r)) return false;
            got = 0;  // the frames before the overrun no longer join up with the next ones
        } else if (r != 0 && r != -EAGAIN) {
            return false;
        }
    }
    return true;
}

bool AlsaAudioUnit::writePiece() {
    const std::size_t bytesPerFrame = static_cast<std::size_t>(outputFormat_.bytesPerFrame());
    std::size_t put = 0;
    while (put < kPeriodFrames) {
        if (!running_) return false;
        const long w = driver_->writeFrames(playback_, outputBuffer_.data() + put * bytesPerFrame, kPeriodFrames - put);
        if (w > 0) {
            put += static_cast<std::size_t>(w);
        } else if (w == -EPIPE || w == -ESTRPIPE) {
            // put is kept: if 200 frames were written before the underrun, the other 312 follow
            // the new silence.
            if (!recover(playback_, w)) return false;
        } else if (w != 0 && w != -EAGAIN) {
            return false;
        }
    }
    return true;
}

// Runs on the render thread, which therefore cannot be joined here. When the shared session is not
// an ALSA one, nobody is told and the loop just ends.
void AlsaAudioUnit::deviceVanished() {
    running_ = false;
    if (auto session = std::dynamic_pointer_cast<AlsaAudioSession>(AudioSession::shared())) session->deviceVanished();
}

}  // namespace platform
