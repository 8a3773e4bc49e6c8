// The audio session on ALSA. There is no system-wide session object on
// Linux, so this one answers from the devices AlsaAudioDevices names:
// - activation opens the playback device for a moment; a busy device means
//   other audio is playing and the activation fails;
// - the microphone is available when the capture device opens (or is busy);
// - the route comes from the control device's jack controls: "HeadsetInOut"
//   with headphone and microphone jacks plugged, or when the card has no jack
//   controls; "Headphone" with the headphone jack only; "Speaker" otherwise;
//   nullopt when the controls cannot be read;
// - the output volume is the mixer element's playback volume; without the
//   element there is no volume control;
// - the record permission is always granted, at once;
// - the ALSA unit reports a vanished device here as an interruption begin.
// Any thread; the state is guarded.
#pragma once

#include "Platform/Audio/AudioSession.h"

#include <mutex>

namespace platform {

class AlsaAudioSession : public AudioSession {
public:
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

    // From the ALSA unit's render thread.
    void reportInterruption(Interruption interruption);

private:
    std::mutex mutex_;
    InterruptionObserver observer_;
    bool active_ = false;
    bool otherAudioPlaying_ = false;
};

}  // namespace platform
