// The process's audio session: what the app uses audio for (the category),
// the microphone's presence and gain, activation, the current route, the
// record permission, interruptions by other audio (a call, an alarm, the
// device going away) and the system output volume, which a platform may not
// let us control.
//
// One session exists per process (`shared()`); until the host app or a test
// installs one, the first use makes the ALSA session (AlsaAudioSession).
// Every operation may be called from any thread; the interruption observer
// runs on whatever thread notices the interruption.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class AudioSession {
public:
    enum class Interruption { Began, Ended };
    using InterruptionObserver = std::function<void(Interruption)>;

    virtual ~AudioSession();

    // Play-and-record use (output and microphone at once). False, with
    // `error` set, when the session refuses it.
    virtual bool setCategoryPlayAndRecord(std::string* error) = 0;
    virtual bool isInputAvailable() = 0;
    virtual bool isInputGainSettable() = 0;
    virtual bool setInputGain(float gain) = 0;

    // False, with `error` set, when the session cannot be (de)activated.
    virtual bool setActive(bool active, std::string* error) = 0;
    virtual bool isOtherAudioPlaying() = 0;

    // The current route's name ("HeadsetInOut", "Headphone", ...); nullopt
    // when it cannot be read, empty when there is no route.
    virtual std::optional<std::string> currentRouteName() = 0;

    // Asks for the record permission. `answer` runs once, before the call
    // returns or later on any thread. False when the session offers no such
    // request (nothing runs then).
    virtual bool requestRecordPermission(std::function<void(bool granted)> answer) = 0;

    // The system output volume (0.0 to 1.0). Without a volume control the
    // setter does nothing and answers false.
    virtual float outputVolume() = 0;
    virtual bool hasVolumeControl() = 0;
    virtual bool setOutputVolume(float volume) = 0;

    // One observer; an empty one removes it.
    virtual void setInterruptionObserver(InterruptionObserver observer) = 0;

    static std::shared_ptr<AudioSession> shared();
    // Null goes back to the default (ALSA) session on next use.
    static void setShared(std::shared_ptr<AudioSession> session);
};

}  // namespace platform
