// A scripted sound card for the ALSA session and unit, in place of alsa-lib.
// Each named device says what it grants (the rates a bare card takes, or a
// plug layer that converts any rate; its period; whether it links), and its
// capture reads and playback writes follow a script of steps: a positive
// step moves up to that many frames (a short read or write when fewer than
// asked), a negative one answers that error once and leaves the stream as a
// card would: -EPIPE in xrun until prepared, -ESTRPIPE suspended until
// resumed or prepared, -ENODEV gone (the device no longer opens until
// `reappear`). With its script used up a capture waits a moment and answers
// -EAGAIN, and a playback takes every frame. Captured frames carry a running
// count (frame n holds n mod 32768), so a test can see pieces join up.
//
// A playback stream starts by itself once its start threshold is queued; a
// linked capture starts with it; a capture read before its start starts it.
// Jack controls, the card list and mixer elements are knobs too.
//
// Any thread; guarded. Install with `AlsaDriver::setShared`.
#pragma once

#include "Platform/Audio/AlsaDriver.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

class ScriptedAlsaDriver : public AlsaDriver {
public:
    struct Device {
        std::vector<unsigned> rates;  // a bare card's rates; empty: any
        bool convertsRate = false;    // a plug layer: grants the rate asked
        std::size_t periodFrames = 0; // granted period; 0: the one asked
        int linkError = 0;
    };
    // What one stream of a device saw (kept after it closes; the last one
    // opened under that name and direction).
    struct StreamRecord {
        PcmGranted granted;
        std::size_t startThreshold = 0;
        std::size_t queuedAtFirstStart = 0;
        int starts = 0;
        int prepares = 0;
        int opens = 0;
        bool linked = false;
        std::vector<std::uint8_t> written;  // playback: every byte taken
    };

    ScriptedAlsaDriver();
    ~ScriptedAlsaDriver() override;

    // ---- Knobs
    void addDevice(const std::string& name, Device device);
    void scriptReads(const std::string& name, std::vector<long> steps);
    void scriptWrites(const std::string& name, std::vector<long> steps);
    // What `resume` answers on a suspended stream (0: it runs again).
    void setResumeResult(int rc);
    void vanish(const std::string& name);
    void reappear(const std::string& name);
    void setRealtimeRefused(bool refused);
    // nullopt: the control opens but its jacks cannot be read. A control
    // never set does not open.
    void setJacks(const std::string& control, std::optional<std::vector<Jack>> jacks);
    void setCards(std::vector<std::string> controls);
    void addMixerElement(const std::string& control, const std::string& element, float volume, bool captureVolume);
    // Every mixer handle open now fails its next calls with -EIO (a card
    // that went and came back); handles opened afterwards work.
    void breakOpenMixers();

    // ---- Observations
    StreamRecord stream(const std::string& name, bool capture) const;
    int mixerOpens() const;
    float mixerVolume(const std::string& control, const std::string& element) const;
    float captureVolume(const std::string& control, const std::string& element) const;
    int realtimeRequests() const;
    // Waits (real time, up to `timeout`) until every read step of `name` is
    // used and a reader has asked for more.
    bool waitForReadsUsed(const std::string& name, std::chrono::milliseconds timeout) const;

    // ---- AlsaDriver
    int openPcm(Pcm** pcm, const std::string& name, bool capture, bool nonBlocking) override;
    int configurePcm(Pcm* pcm, const PcmSettings& settings, PcmGranted* granted) override;
    int link(Pcm* a, Pcm* b) override;
    int prepare(Pcm* pcm) override;
    int start(Pcm* pcm) override;
    long readFrames(Pcm* pcm, void* into, std::size_t frames) override;
    long writeFrames(Pcm* pcm, const void* from, std::size_t frames) override;
    int resume(Pcm* pcm) override;
    int drop(Pcm* pcm) override;
    void closePcm(Pcm* pcm) override;
    int requestRealtimeScheduling(int priority) override;
    JackRead readJacks(const std::string& control, std::vector<Jack>* jacks) override;
    std::vector<std::string> cardControls() override;
    Mixer* openMixer(const std::string& control, const std::string& element) override;
    void closeMixer(Mixer* mixer) override;
    int playbackVolume(Mixer* mixer, float* volume) override;
    int setPlaybackVolume(Mixer* mixer, float volume) override;
    bool hasCaptureVolume(Mixer* mixer) override;
    int setCaptureVolume(Mixer* mixer, float volume) override;

private:
    enum class State { Setup, Prepared, Running, Xrun, Suspended };
    struct Stream;
    struct MixerHandle;
    struct Element {
        float volume = 0;
        float capture = 0;
        bool hasCapture = false;
    };
    using Key = std::pair<std::string, bool>;  // name, capture

    Stream* streamOf(Pcm* pcm);
    StreamRecord& recordOf(const Stream& s);
    int stateError(const Stream& s) const;
    void startLocked(Stream& s);
    void applyErrorLocked(Stream& s, long error);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Device> devices_;
    std::map<std::string, bool> vanished_;
    std::map<Key, std::deque<long>> scripts_;
    std::map<Key, StreamRecord> records_;
    std::map<std::string, std::uint64_t> framesCaptured_;
    std::map<std::string, int> waitingReads_;
    std::vector<std::unique_ptr<Stream>> streams_;
    int resumeResult_ = 0;
    bool realtimeRefused_ = false;
    int realtimeRequests_ = 0;
    std::map<std::string, std::optional<std::vector<Jack>>> jacks_;
    std::vector<std::string> cards_;
    std::map<std::pair<std::string, std::string>, Element> elements_;
    std::vector<std::unique_ptr<MixerHandle>> mixers_;
    int mixerOpens_ = 0;
};

}  // namespace platform
