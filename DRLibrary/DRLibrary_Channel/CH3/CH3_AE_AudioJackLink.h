// CH3_AE_AudioJackLink: the channel controller's audio link (CH3_AudioLink)
// over the real audio classes: the process-wide session object
// (CH3_AE_AudioController), and a play-and-record unit and command
// generator of its own, linked together. `install` makes the channel
// controller take one of these at every rebuild of its child objects.
//
// Owned by the channel controller; any thread (each part guards itself).
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioPlayerAndRecorder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_CommandGenerator.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AudioLink.h"

#include <memory>
#include <mutex>

namespace trovix {

// Holds no audio logic of its own; a change in behaviour belongs in the part that a call is passed
// to. Each override has to go to the right one of the three, since the session is shared with
// other links while the generator and player are not.
class CH3_AE_AudioJackLink : public CH3_AudioLink {
public:
    CH3_AE_AudioJackLink();
    ~CH3_AE_AudioJackLink() override;

    // Installs the provider (CH3_GenericChannelController::setAudioLinkProvider).
    static void install();

    // The reference is good only as long as the link lives; the channel controller may replace the
    // link at a rebuild, so it should not be kept.
    CH3_AE_AudioPlayerAndRecorder& playerAndRecorder() { return *player_; }
    CH3_AE_CommandGenerator& commandGenerator() { return *generator_; }

    void setupAudioSession() override;
    void setupAudioVolume(double volume) override;
    bool activateAudioSession() override;
    bool deactivateAudioSession() override;
    // Empty because the link registers no such listener. The interruption notice is registered by
    // the session object itself and stays in place when a link goes.
    void removeAudioSessionPropertyListener() override {}
    bool IsHeadSetPluggedIn() override;
    bool isDevicePresent() override;
    bool isAllowMicrophoneUsage() override;
    bool IsOtherAudioIsPlaying() override;
    void setDetectDeviceChange(bool detect) override;
    void hideSystemVolumePopupAndSaveCurrentVolume(const std::string& caller) override;
    void showSystemVolumePopupAndRestoreVolume(const std::string& caller) override;
    void enablePollingVolumeInBackground(bool enable) override;
    void enableRestoreVolumeInBackground(bool enable) override;
    void startPollingUpdateAudioVolume(const std::string& caller) override;
    void stopPollingUpdateAudioVolume(const std::string& caller) override;
    int objAudioEventCode() const override;
    // Replaces the earlier observer; an empty function removes it. It runs on whichever thread
    // raises the event.
    void setAudioEventObserver(std::function<void()> observer) override;
    std::string getAudioEngineVersion() const override;

    void startPlayerAndRecorder() override;
    void stopPlayerAndRecorderAndReset() override;
    void setDecodeMethod_EndDetectByLength() override;
    void setDecodeMethod_EndDetectBySlience() override;
    void SetDataRate(double dataRate) override;
    void SetDataRate(double dataRate, double dataRate2) override;
    void setBatchMode(int mode) override;
    platform::Bytes getSignalResult() override;
    double getSignalFrequency() override;
    std::string getAudioDecoderVersion() const override;

    void setAudioCallbackCode(int code) override;
    void setCmdOutputFrequency(double bitsPerSecond) override;
    double getSampleRate() const override;
    void GenerateTone_PlayNonStopPowerFreq() override;
    void GenerateTone_PlayZero() override;
    void GenerateTone_Command(const platform::Bytes& frame, int wavLength) override;
    void GenerateTone_Command(const platform::Bytes& frame, int wavLength, int mode) override;
    void GenerateTone_FreqAndCommand(double frequency, double playTimeInSecond, const platform::Bytes& frame,
                                     int wavLength) override;
    void GenerateTone_Frequency(double frequency, double playTimeInSecond) override;
    void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                double playTimeInSecond2) override;

private:
    // The same object in each link, so a level or observer set through one link acts on a session
    // the others use as well.
    std::shared_ptr<CH3_AE_AudioController> session_;
    // Declared before player_ and therefore destroyed after it, which suits the raw generator
    // pointer that the player is given.
    std::shared_ptr<CH3_AE_CommandGenerator> generator_;
    std::shared_ptr<CH3_AE_AudioPlayerAndRecorder> player_;
    // Guards observerToken_ alone; the three pointers are set in the constructor and not changed
    // afterwards.
    mutable std::mutex mutex_;
    // 0 means no observer is registered; the session's tokens start at 1, so the two cannot be
    // confused.
    int observerToken_ = 0;
};

}  // namespace trovix
