// The fake line's audio session: every answer is a knob the test sets, and
// every change the kit makes is recorded. Interruptions begin and end on
// cue, told to the observer on the caller's thread. Any thread; guarded.
#pragma once

#include "Platform/Audio/AudioSession.h"

#include <mutex>
#include <vector>

namespace platform {

class FakeAudioSession : public AudioSession {
public:
    // ---- Knobs
    void setCategoryFails(bool fails);
    void setInputAvailable(bool available);
    void setInputGainSettable(bool settable);
    void setActivationFails(bool fails);
    void setOtherAudioPlaying(bool playing);
    // In turn, the last one repeating; nullopt: the route cannot be read.
    void setRoutes(std::vector<std::optional<std::string>> routes);
    // No request offered; or an answer, at once or when `answerPermission` runs.
    void setRecordPermission(std::optional<bool> granted, bool answersAtOnce = true);
    void answerPermission();
    void setVolumeControl(bool present);
    void setHardwareVolume(float volume);
    void beginInterruption();
    void endInterruption();

    // ---- Observations
    bool isActive() const;
    bool categorySet() const;
    float inputGain() const;
    std::vector<float> volumesSet() const;
    int activations() const;
    int deactivations() const;
    int routeReads() const;

    // ---- AudioSession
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

private:
    mutable std::mutex mutex_;
    bool categoryFails_ = false;
    bool inputAvailable_ = true;
    bool gainSettable_ = true;
    bool activationFails_ = false;
    bool otherAudio_ = false;
    std::vector<std::optional<std::string>> routes_{std::string("HeadsetInOut")};
    std::size_t routeIndex_ = 0;
    std::optional<bool> permission_ = true;
    bool permissionAtOnce_ = true;
    std::function<void(bool)> pendingAnswer_;
    bool volumeControl_ = true;
    float hardwareVolume_ = 0.5f;
    InterruptionObserver observer_;

    bool active_ = false;
    bool categorySet_ = false;
    float inputGain_ = 0;
    std::vector<float> volumesSet_;
    int activations_ = 0;
    int deactivations_ = 0;
    int routeReads_ = 0;
};

}  // namespace platform
