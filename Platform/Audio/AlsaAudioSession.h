// The audio session on ALSA. There is no system-wide session object on
// Linux, so this one answers from the devices AlsaAudioDevices names,
// through AlsaDriver:
// - activation opens the playback device for a moment; a busy device means
//   other audio is playing and the activation fails;
// - the microphone is available when the capture device opens (or is busy);
// - the route comes from jack controls: those of the control device, or,
//   when it has none (a sound server's "default"), those of the card the
//   playback or capture device names ("hw:1", "plughw:CARD=PCH,DEV=0"), or
//   else of the first card with a headphone or microphone jack.
//   "HeadsetInOut" with headphone and microphone jacks plugged, or when no
//   card has such jacks; "Headphone" with the headphone jack only; "Speaker"
//   otherwise; nullopt when the controls cannot be read;
// - the output volume is the mixer element's playback volume, and the input
//   gain the gain element's capture volume; each element is opened once and
//   opened again only when a call on it fails (an element that cannot be
//   opened is tried again at most once a second); without the element there
//   is no volume control;
// - the record permission is always granted, at once;
// - a device the ALSA unit finds gone begins one interruption; the session
//   then opens the devices every half second and ends the interruption when
//   they are back. Both are told to the observer on the session's serial
//   queue ("alsa audio session"), never on the render thread.
// Any thread; the state is guarded.
#pragma once

#include "Platform/Audio/AlsaDriver.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

class TaskQueue;

class AlsaAudioSession : public AudioSession, public std::enable_shared_from_this<AlsaAudioSession> {
public:
    static constexpr std::chrono::milliseconds kReturnPollPeriod{500};
    static constexpr std::chrono::seconds kMixerRetryPeriod{1};

    AlsaAudioSession();
    ~AlsaAudioSession() override;
    AlsaAudioSession(const AlsaAudioSession&) = delete;
    AlsaAudioSession& operator=(const AlsaAudioSession&) = delete;

    bool setCategoryPlayAndRecord(std::string* error) override;
    bool isInputAvailable() override;
    bool isInputGainSettable() override;
    bool setInputGain(float gain) override;
    bool setActive(bool active, std::string* error) override;
    bool isOtherAudioPlaying() override;
    std::optional<std::string> currentRouteName() override;
    bool requestRecordPermission(std::function<void(bool granted)> answer) override;
    float outputVolume() override;
    bool hasVolumeControl() override;
    bool setOutputVolume(float volume) override;
    void setInterruptionObserver(InterruptionObserver observer) override;

    // From the ALSA unit's render thread: a device it used is gone. Begins an
    // interruption unless one is under way. Only a session owned by a
    // shared pointer (as `AudioSession::shared()` holds it) tells its observer.
    void deviceVanished();
    bool isInterrupted() const;

private:
    // One mixer element kept open between calls.
    struct HeldElement {
        AlsaDriver::Mixer* mixer = nullptr;
        std::shared_ptr<AlsaDriver> driver;
        std::string control;
        std::string element;
        std::optional<TimePoint> failedOpenAt;
    };
    template <class Op>
    int withElement(HeldElement& held, const std::string& element, Op op);
    void closeElement(HeldElement& held);
    std::optional<std::string> routeLocked();
    void pollForReturn();
    void tell(Interruption interruption);

    mutable std::mutex mutex_;
    std::shared_ptr<TaskQueue> queue_;
    InterruptionObserver observer_;
    bool active_ = false;
    bool otherAudioPlaying_ = false;
    bool interrupted_ = false;
    TaskHandle returnPoll_;
    HeldElement volume_;
    HeldElement gain_;
    std::string jackControl_;  // the card found to carry the jacks, once found
};

}  // namespace platform
