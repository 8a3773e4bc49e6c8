// The ALSA calls the ALSA session and unit make, behind one small interface
// so that a test can stand a scripted sound card in for the real one: PCM
// devices (open, negotiate, link, prepare, start, read, write, resume, drop,
// close), the jack controls of a card, the cards present, and one mixer
// element's volumes.
//
// The product backend is AlsaLibDriver (alsa-lib); `shared()` makes it on
// first use, and tests install Fake/ScriptedAlsaDriver with `setShared`.
// Every call answers 0 (or a frame count) on success and a negative errno
// value on failure, as alsa-lib does. Handles are opaque and belong to the
// driver that made them. Calls on one handle come from one thread at a time;
// different handles may be used from different threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlsaDriver {
public:
    struct Pcm;
    struct Mixer;

    // What the unit asks of a PCM: rate, channels and 16-bit byte order; the
    // period and buffer it would like (the driver grants the nearest it can,
    // the buffer at least four granted periods) and the number of queued
    // frames at which a playback stream starts by itself.
    struct PcmSettings {
        unsigned rate = 44100;
        unsigned channels = 1;
        bool bigEndian = false;
        std::size_t periodFrames = 512;
        std::size_t bufferFrames = 2048;
        std::size_t startThreshold = 1;
    };
    // What the device took.
    struct PcmGranted {
        unsigned rate = 0;
        std::size_t periodFrames = 0;
        std::size_t bufferFrames = 0;
    };

    struct Jack {
        std::string name;  // "Headphone Jack", "Mic Jack", ...
        bool plugged = false;
    };
    enum class JackRead { Read, NoControl, Unreadable };

    virtual ~AlsaDriver();

    // ---- PCM
    virtual int openPcm(Pcm** pcm, const std::string& name, bool capture, bool nonBlocking) = 0;
    // Interleaved access; leaves the PCM prepared.
    virtual int configurePcm(Pcm* pcm, const PcmSettings& settings, PcmGranted* granted) = 0;
    // Starts, stops and prepares the two together from now on.
    virtual int link(Pcm* a, Pcm* b) = 0;
    virtual int prepare(Pcm* pcm) = 0;
    virtual int start(Pcm* pcm) = 0;
    // Blocking: frames read or written (possibly fewer than asked), or
    // -EPIPE (xrun), -ESTRPIPE (suspended), -EAGAIN, -ENODEV (gone), ...
    virtual long readFrames(Pcm* pcm, void* into, std::size_t frames) = 0;
    virtual long writeFrames(Pcm* pcm, const void* from, std::size_t frames) = 0;
    // After -ESTRPIPE: -EAGAIN while the device is still waking, -ENOSYS
    // when it cannot resume (prepare it then).
    virtual int resume(Pcm* pcm) = 0;
    virtual int drop(Pcm* pcm) = 0;
    virtual void closePcm(Pcm* pcm) = 0;

    // Real-time (first-in first-out) scheduling at `priority` for the
    // calling thread; -EPERM where the host does not allow it.
    virtual int requestRealtimeScheduling(int priority) = 0;

    // ---- Controls
    // The jack controls (card-interface controls whose names hold " Jack")
    // of the control device `control`.
    virtual JackRead readJacks(const std::string& control, std::vector<Jack>* jacks) = 0;
    // The control names of the cards present, in card order ("hw:0", ...).
    virtual std::vector<std::string> cardControls() = 0;

    // ---- Mixer element (volumes 0.0 to 1.0)
    // Null when the control or the element is absent.
    virtual Mixer* openMixer(const std::string& control, const std::string& element) = 0;
    virtual void closeMixer(Mixer* mixer) = 0;
    // Reads the element's current playback volume (pending mixer events are
    // taken in first); -ENOENT when it has none.
    virtual int playbackVolume(Mixer* mixer, float* volume) = 0;
    virtual int setPlaybackVolume(Mixer* mixer, float volume) = 0;
    virtual bool hasCaptureVolume(Mixer* mixer) = 0;
    virtual int setCaptureVolume(Mixer* mixer, float volume) = 0;

    static std::shared_ptr<AlsaDriver> shared();
    // Null goes back to the alsa-lib driver on next use.
    static void setShared(std::shared_ptr<AlsaDriver> driver);
};

}  // namespace platform
