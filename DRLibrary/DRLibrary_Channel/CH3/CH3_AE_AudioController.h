// CH3_AE_AudioController: the process-wide keeper of the audio session for
// the audio-jack reader (platform::AudioSession::shared()). It puts the
// session into play-and-record use, activates and deactivates it, follows
// interruptions, checks the route, asks for the record permission, and
// drives the output volume to the level the reader needs while commands are
// played, giving the user's level back afterwards. What happens is reported
// as numbered audio events (`objAudioEventCode`), told synchronously to the
// observers on the raising thread:
//   6 set-up failed, 7 activation failed, 8 deactivation failed,
//   101 (stored after an interruption began, untold), 102 interruption ended,
//   103 interruption began, 202 route unreadable or a headphone-only route
//   nine times in a row (restart needed), 501 activation failed while other
//   audio plays.
// A set-up run by an observer of a 202 that a set-up raised starts no
// further one (an unreadable route would otherwise loop for ever).
//
// The volume control stands in for the hidden system volume view: it exists
// while the kit controls the volume; without a volume control in the session
// the volume steps do nothing. Volume changes and the view's removal run on
// the main queue; the volume timer (0.2 s) on the queue that started it.
//
// One instance for the process (`sharedController`), never destroyed. Calls
// come from the channel controller's threads and the caller's; the fields
// are guarded by one lock, which is never held while observers run.
#pragma once

#include "Platform/Dispatch/TaskHandle.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace trovix {

class CH3_AE_AudioController : public std::enable_shared_from_this<CH3_AE_AudioController> {
public:
    static std::shared_ptr<CH3_AE_AudioController> sharedController();

    void setupAudioSession();
    bool activateAudioSession();
    bool deactivateAudioSession();
    bool isDevicePresent();
    bool IsHeadSetPluggedIn() { return true; }
    bool IsOtherAudioIsPlaying();
    bool isAllowMicrophoneUsage();
    void setDetectDeviceChange(bool detect);
    void setupAudioVolume(double volume);
    void startPollingUpdateAudioVolume(const std::string& caller);
    void stopPollingUpdateAudioVolume(const std::string& caller);
    void stopPollingUpdateAudioVolume();
    void hideSystemVolumePopupAndSaveCurrentVolume(const std::string& caller);
    void showSystemVolumePopupAndRestoreVolume(const std::string& caller);
    void enablePollingVolumeInBackground(bool enable);
    void enableRestoreVolumeInBackground(bool enable);
    float getCurrentVolume(int flag);
    static std::string getAudioEngineVersion() { return "1175"; }
    static std::string getEventCodeString(int code);
    static void ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();

    // Events.
    int objAudioEventCode() const;
    void TriggerKvo_AudioEventWithEventCode(int code);
    void TriggerKvo_AudioEvent();
    using Observer = std::function<void()>;
    int addAudioEventObserver(Observer observer);
    void removeAudioEventObserver(int token);

    // The session's interruption notice.
    void onAudioSessionInterrupted(bool began);

    // ---- State (tests and the link)
    bool isAudioBeingInterrupted() const;
    bool isControllingAudioVol() const;
    bool hasVolumeView() const;
    float originalVol_headset() const;
    double requiredAudioVolume() const;
    int wrongRouteCount() const;
    bool isVolumePolling() const;
    // Forgets everything (tests make the process-wide object fresh).
    void resetForTesting();

private:
    CH3_AE_AudioController() = default;
    void subscribe();
    void saveOriginalVol();
    void addVolumeView();
    void removeVolumeView(bool later);
    void setSystemVolume(float volume);
    void volumeTick();

    mutable std::mutex mutex_;
    int objAudioEventCode_ = 0;
    bool isAudioBeingInterrupted_ = false;
    float originalVol_headset_ = -1.0f;
    double requiredAudioVolume_ = 0;
    bool hasVolumeView_ = false;
    platform::TaskHandle volPollingTimer_;
    platform::TaskHandle viewRemoval_;
    bool isControllingAudioVol_ = false;
    bool detectDeviceChange_ = false;
    bool isDevicePlugged_ = false;
    bool PollingDetect_isEnablePolling_ = false;
    int PollingDetect_wrongRouteCount_Headphone_ = 0;
    bool isEnablePollingVolumeInBackground_ = false;
    bool isEnableRestoreVolumeInBackground_ = false;
    int setupDepth_ = 0;
    bool setupSkipped_ = false;
    std::map<int, Observer> observers_;
    int nextToken_ = 1;
    bool subscribed_ = false;
};

}  // namespace trovix
