/*
 * Runs the reader's session and volume steps against one shared state, guarded by mutex_. Failed
 * set-ups and activations, route checks and interruptions report through
 * TriggerKvo_AudioEventWithEventCode, which stores a code and then calls the observers. Volume
 * control works as a bracket: hideSystemVolumePopupAndSaveCurrentVolume keeps the user's level, a
 * repeating tick holds the required one, and showSystemVolumePopupAndRestoreVolume stops the tick
 * and puts the kept level back. The lock is not recursive, so a method lets go of it before it
 * calls another member that locks or raises an event.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"

#include "Platform/App/Application.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <cmath>
#include <vector>

namespace trovix {

namespace {

constexpr auto kVolumePeriod = std::chrono::milliseconds(200);

bool sessionInitialised = false;  // the older interface's "initialised once" (guarded by the controller's lock)

// Cuts a level to whole tenths, so volumes are compared in coarse steps: 0.52 and 0.58 both give 5
// and count as equal, while 0.62 gives 6.
int tenths(double v) { return static_cast<int>(std::trunc(10 * v)); }

}  // namespace

// The static local lets several threads race for the first call and still share one instance.
// subscribe runs on each call, not just at creation, so the object registers again after
// resetForTesting has cleared subscribed_.
std::shared_ptr<CH3_AE_AudioController> CH3_AE_AudioController::sharedController() {
    static std::shared_ptr<CH3_AE_AudioController> shared = [] {
        std::shared_ptr<CH3_AE_AudioController> c(new CH3_AE_AudioController());
        return c;
    }();
    shared->subscribe();
    return shared;
}

// subscribed_ is tested and set under one lock, so when threads race just one of them registers.
// The registration itself runs with the lock free.
void CH3_AE_AudioController::subscribe() {
    {
        std::lock_guard lock(mutex_);
        if (subscribed_) return;
        subscribed_ = true;
    }
    std::weak_ptr<CH3_AE_AudioController> weak = weak_from_this();
    platform::AudioSession::shared()->setInterruptionObserver([weak](platform::AudioSession::Interruption i) {
        if (auto self = weak.lock()) self->onAudioSessionInterrupted(i == platform::AudioSession::Interruption::Began);
    });
}

// nextToken_ keeps running, so a token handed out before the reset cannot remove an observer added
// after it.
void CH3_AE_AudioController::resetForTesting() {
    std::lock_guard lock(mutex_);
    volPollingTimer_.cancel();
    viewRemoval_.cancel();
    objAudioEventCode_ = 0;
    isAudioBeingInterrupted_ = false;
    originalVol_headset_ = -1.0f;
    requiredAudioVolume_ = 0;
    hasVolumeView_ = false;
    isControllingAudioVol_ = false;
    detectDeviceChange_ = isDevicePlugged_ = PollingDetect_isEnablePolling_ = false;
    PollingDetect_wrongRouteCount_Headphone_ = 0;
    setupDepth_ = 0;
    observers_.clear();
    subscribed_ = false;
    sessionInitialised = false;
}

// A code without a case comes back as its decimal text: 9 gives "9".
std::string CH3_AE_AudioController::getEventCodeString(int code) {
    switch (code) {
    case 5: return "AudioEventCode_FAIL_TO_START";
    case 6: return "AudioEventCode_FAIL_INIT_AUDIO";
    case 7: return "AudioEventCode_FAIL_AUDIO_SESSION_SET_ACTIVE";
    case 8: return "AudioEventCode_FAIL_AUDIO_SESSION_DEACTIVATE";
    case 10: return "AudioEventCode_CANNOT_GET_AUDUIOROUTE_NAME";
    case 101: return "AudioEventCode_AudioInterruptionBegin_AfterStopAudio";
    case 102: return "AudioEventCode_AudioInterruptionEnd";
    case 103: return "AudioEventCode_AudioInterruptionBegin_BeforeStopAudio";
    case 202: return "AudioEventCode_RapidPlugged_NeedRestart";
    case 300: return "AudioEventCode_ValidDevice_RouteChange";
    case 301: return "AudioEventCode_InvalidDevice_RouteChange";
    case 401: return "AudioEventCode_ValidDevice_Polling";
    case 402: return "AudioEventCode_InvalidDevice_Polling";
    case 501: return "AudioEventCode_OtherAudioIsPlaying";
    default: return std::to_string(code);
    }
}

// Clears just the flag; the session is not touched, and the next setupAudioSession that runs sets
// the flag again. Going through sharedController gives this static method the lock that guards the
// flag.
void CH3_AE_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd() {
    auto c = sharedController();
    std::lock_guard lock(c->mutex_);
    sessionInitialised = false;
}

// ---------------------------------------------------------------- events

int CH3_AE_AudioController::objAudioEventCode() const {
    std::lock_guard lock(mutex_);
    return objAudioEventCode_;
}

// The code is stored first because observers take no argument and have to read it through
// objAudioEventCode. They are copied under the lock and called after its release, so an observer
// may add or remove observers or raise another event without deadlock. In return, an observer
// removed just after the copy can still be called once, and one that is slow to read may find the
// code of a later event.
void CH3_AE_AudioController::TriggerKvo_AudioEventWithEventCode(int code) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mutex_);
        objAudioEventCode_ = code;
        for (auto& [token, o] : observers_) observers.push_back(o);
    }
    for (auto& o : observers) o();
}

void CH3_AE_AudioController::TriggerKvo_AudioEvent() { TriggerKvo_AudioEventWithEventCode(objAudioEventCode()); }

// Tokens count up from 1 and are not reused, so a caller can keep 0 for "no observer". The map is
// ordered by token, so observers are called in the order they were added.
int CH3_AE_AudioController::addAudioEventObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void CH3_AE_AudioController::removeAudioEventObserver(int token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

// ---------------------------------------------------------------- session

void CH3_AE_AudioController::setupAudioSession() {
    {
        std::lock_guard lock(mutex_);
        // The depth is not tied to a thread: a call made while a set-up runs returns at once,
        // whichever thread it comes from.
        if (setupDepth_ > 0) {
            // Asked from inside a set-up (an observer of the 202 it raised).
            setupSkipped_ = true;
            return;
        }
        ++setupDepth_;
        sessionInitialised = true;
    }
    // Lowers the depth on each way out, the early return after a failure included; a depth left at
    // 1 would make later set-ups return without doing anything. It runs after the observers of an
    // event raised here have returned, so the guard covers them too.
    struct Leave {
        CH3_AE_AudioController* c;
        ~Leave() {
            std::lock_guard lock(c->mutex_);
            --c->setupDepth_;
        }
    } leave{this};
    auto session = platform::AudioSession::shared();
    std::string error;
    // The input is asked for only once the category is accepted; a session without an input fails
    // the set-up just as a refused category does.
    if (!session->setCategoryPlayAndRecord(&error) || !session->isInputAvailable()) {
        TriggerKvo_AudioEventWithEventCode(6);
        return;
    }
    if (session->isInputGainSettable()) session->setInputGain(1.0f);
    if (isDevicePresent()) {
        std::lock_guard lock(mutex_);
        isDevicePlugged_ = true;
    }
}

bool CH3_AE_AudioController::activateAudioSession() {
    auto session = platform::AudioSession::shared();
    std::string error;
    if (session->setActive(true, &error)) return true;
    // The reason is looked up after the failure: other audio playing at that moment gives 501,
    // anything else 7.
    TriggerKvo_AudioEventWithEventCode(session->isOtherAudioPlaying() ? 501 : 7);
    return false;
}

bool CH3_AE_AudioController::deactivateAudioSession() {
    std::string error;
    if (platform::AudioSession::shared()->setActive(false, &error)) return true;
    TriggerKvo_AudioEventWithEventCode(8);
    return false;
}

bool CH3_AE_AudioController::IsOtherAudioIsPlaying() { return platform::AudioSession::shared()->isOtherAudioPlaying(); }

// Does not wait for the user. Only a refusal that has already arrived when the request returns
// gives false; no request made, or an answer still open, counts as allowed.
bool CH3_AE_AudioController::isAllowMicrophoneUsage() {
    struct Answer {
        std::mutex m;
        bool arrived = false;
        bool granted = false;
    };
    // Shared with the callback, so an answer that comes after this method has returned still
    // writes to live memory.
    auto answer = std::make_shared<Answer>();
    const bool asked = platform::AudioSession::shared()->requestRecordPermission([answer](bool granted) {
        std::lock_guard lock(answer->m);
        answer->arrived = true;
        answer->granted = granted;
    });
    if (!asked) return true;
    std::lock_guard lock(answer->m);
    return answer->arrived ? answer->granted : true;
}

void CH3_AE_AudioController::setDetectDeviceChange(bool detect) {
    {
        std::lock_guard lock(mutex_);
        detectDeviceChange_ = detect;
    }
    // Called between the two locked parts because it takes the lock itself and may run observers.
    // detectDeviceChange_ is already stored by then, so a 202 raised here works with the new
    // setting.
    const bool present = isDevicePresent();
    std::lock_guard lock(mutex_);
    isDevicePlugged_ = present;
    PollingDetect_isEnablePolling_ = detect;
}

// Returns true on each path; what matters is the route check it makes on the way. An unreadable
// route raises 202 at once, while "Headphone" has to be seen nine times without another named
// route between. Callers must not hold the lock.
bool CH3_AE_AudioController::isDevicePresent() {
    auto route = platform::AudioSession::shared()->currentRouteName();
    bool raise202 = false;
    {
        std::lock_guard lock(mutex_);
        if (!route) {
            platform::logError("Err_AR1: -1");
            PollingDetect_wrongRouteCount_Headphone_ = 0;
            raise202 = true;
        } else if (*route == "HeadsetInOut") {
            PollingDetect_wrongRouteCount_Headphone_ = 0;
        } else if (*route == "Headphone") {
            // Checks one to eight only count; the ninth raises 202 and starts again from 0, so the
            // next 202 needs nine more. An empty route name matches no branch and leaves the count
            // as it is.
            if (++PollingDetect_wrongRouteCount_Headphone_ >= 9) {
                PollingDetect_wrongRouteCount_Headphone_ = 0;
                raise202 = true;
            }
        } else if (!route->empty()) {
            PollingDetect_wrongRouteCount_Headphone_ = 0;
        }
        if (raise202) {
            sessionInitialised = false;
            PollingDetect_isEnablePolling_ = detectDeviceChange_;  // device polling restarts (its step does nothing)
        }
    }
    // Raised after the locked block, since observers may call back into this object.
    if (raise202) TriggerKvo_AudioEventWithEventCode(202);
    return true;
}

// At the beginning, the flag is set before 103 is raised so that observers see it, and the volume
// timer stops before the session is deactivated. At the end, activation comes first: if it fails,
// observers get 7 or 501 and then still 102. The volume timer is not started again here.
void CH3_AE_AudioController::onAudioSessionInterrupted(bool began) {
    if (began) {
        {
            std::lock_guard lock(mutex_);
            isAudioBeingInterrupted_ = true;
        }
        TriggerKvo_AudioEventWithEventCode(103);
        stopPollingUpdateAudioVolume();
        deactivateAudioSession();
        std::lock_guard lock(mutex_);
        // Also replaces an 8 that a failed deactivation has just stored; observers were told of
        // that one, but a later read gives 101.
        objAudioEventCode_ = 101;  // stored without notice
        return;
    }
    activateAudioSession();
    {
        std::lock_guard lock(mutex_);
        isAudioBeingInterrupted_ = false;
    }
    TriggerKvo_AudioEventWithEventCode(102);
    std::lock_guard lock(mutex_);
    PollingDetect_isEnablePolling_ = detectDeviceChange_;
}

// ---------------------------------------------------------------- volume

void CH3_AE_AudioController::setupAudioVolume(double volume) {
    std::lock_guard lock(mutex_);
    requiredAudioVolume_ = volume;
}

void CH3_AE_AudioController::enablePollingVolumeInBackground(bool enable) {
    std::lock_guard lock(mutex_);
    isEnablePollingVolumeInBackground_ = enable;
}

void CH3_AE_AudioController::enableRestoreVolumeInBackground(bool enable) {
    std::lock_guard lock(mutex_);
    isEnableRestoreVolumeInBackground_ = enable;
}

// Flag 1 gives 0 when the view or the control is missing; other values of the flag go straight to
// the session's output volume.
float CH3_AE_AudioController::getCurrentVolume(int flag) {
    auto session = platform::AudioSession::shared();
    if (flag == 1) {
        // The slider of the volume view: none without the view or a control.
        if (!hasVolumeView() || !session->hasVolumeControl()) return 0;
    }
    return session->outputVolume();
}

void CH3_AE_AudioController::saveOriginalVol() {
    const float current = platform::AudioSession::shared()->outputVolume();
    if (!isDevicePresent()) return;
    std::lock_guard lock(mutex_);
    originalVol_headset_ = current;
}

// Does nothing while control is already held. A second save would take the raised reader level for
// the user's own, and the restore would then keep it.
void CH3_AE_AudioController::hideSystemVolumePopupAndSaveCurrentVolume(const std::string&) {
    {
        std::lock_guard lock(mutex_);
        if (isControllingAudioVol_) return;
    }
    saveOriginalVol();
    addVolumeView();
    std::lock_guard lock(mutex_);
    isControllingAudioVol_ = true;
}

void CH3_AE_AudioController::addVolumeView() {
    std::weak_ptr<CH3_AE_AudioController> weak = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        // Cancels a removal still waiting from an earlier restore; otherwise it would take the
        // view away up to a second into the new control period.
        self->viewRemoval_.cancel();
        self->hasVolumeView_ = true;
    });
}

// The handle of a delayed removal is kept so that addVolumeView can cancel it; an immediate one is
// posted without a handle.
void CH3_AE_AudioController::removeVolumeView(bool later) {
    std::weak_ptr<CH3_AE_AudioController> weak = weak_from_this();
    auto remove = [weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->hasVolumeView_ = false;
        }
    };
    auto& main = platform::Scheduler::current()->mainQueue();
    if (!later) {
        main.post(remove);
        return;
    }
    auto handle = main.postAfter(std::chrono::seconds(1), remove);
    std::lock_guard lock(mutex_);
    viewRemoval_ = handle;
}

void CH3_AE_AudioController::setSystemVolume(float volume) {
    platform::Scheduler::current()->mainQueue().post([volume] {
        auto session = platform::AudioSession::shared();
        // The control is looked up when the task runs, not when it is posted, as it may have gone
        // in between.
        if (session->hasVolumeControl()) session->setOutputVolume(volume);
    });
}

void CH3_AE_AudioController::startPollingUpdateAudioVolume(const std::string& caller) {
    hideSystemVolumePopupAndSaveCurrentVolume(caller);
    bool saveNow = false;
    {
        std::lock_guard lock(mutex_);
        // A negative level means that none is saved, which can hold although control is already
        // taken; the level is then saved before the first tick can change it.
        saveNow = isControllingAudioVol_ && originalVol_headset_ < 0;
    }
    if (saveNow) saveOriginalVol();
    auto scheduler = platform::Scheduler::current();
    auto queue = scheduler->currentQueue();
    std::weak_ptr<CH3_AE_AudioController> weak = weak_from_this();
    auto tick = [weak] {
        if (auto self = weak.lock()) self->volumeTick();
    };
    std::lock_guard lock(mutex_);
    // Cancelling first keeps a repeated start from leaving two timers running. A caller that is on
    // no queue gets its ticks on the main queue.
    volPollingTimer_.cancel();
    volPollingTimer_ = queue ? queue->postRepeating(kVolumePeriod, tick)
                             : scheduler->mainQueue().postRepeating(kVolumePeriod, tick);
}

// A required level of 0, the initial value, means there is nothing to hold. With 0.95 required, a
// current 0.5 compares as 5 against 9 and is set to 0.95, while 0.91 also gives 9 and is left
// alone.
void CH3_AE_AudioController::volumeTick() {
    const double required = requiredAudioVolume();
    if (!(required > 0)) return;
    const float current = platform::AudioSession::shared()->outputVolume();
    if (tenths(current) != tenths(required)) setSystemVolume(static_cast<float>(required));
}

void CH3_AE_AudioController::stopPollingUpdateAudioVolume(const std::string&) { stopPollingUpdateAudioVolume(); }

void CH3_AE_AudioController::stopPollingUpdateAudioVolume() {
    std::lock_guard lock(mutex_);
    volPollingTimer_.cancel();
    volPollingTimer_ = {};
}

// Polling has to stop before the level goes back, or the next tick would raise it again. The saved
// level is taken and reset to -1 in one locked step, so it is used once.
void CH3_AE_AudioController::showSystemVolumePopupAndRestoreVolume(const std::string&) {
    {
        std::lock_guard lock(mutex_);
        if (!isControllingAudioVol_) return;
    }
    stopPollingUpdateAudioVolume();
    float saved = 0;
    {
        std::lock_guard lock(mutex_);
        saved = originalVol_headset_;
        originalVol_headset_ = -1.0f;
    }
    const float current = platform::AudioSession::shared()->outputVolume();
    // With 0.5 saved and 1.0 current, 5 differs from 10 and 0.5 is set. The test for a level above
    // 0 leaves out the -1 of "nothing saved".
    if (isDevicePresent() && saved > 0 && tenths(saved) != tenths(current)) setSystemVolume(saved);
    {
        std::lock_guard lock(mutex_);
        isControllingAudioVol_ = false;
    }
    // In an active app the view stays for one more second after the volume change; otherwise its
    // removal is posted without delay.
    const bool active = platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Active;
    removeVolumeView(active);
}

bool CH3_AE_AudioController::isAudioBeingInterrupted() const {
    std::lock_guard lock(mutex_);
    return isAudioBeingInterrupted_;
}
bool CH3_AE_AudioController::isControllingAudioVol() const {
    std::lock_guard lock(mutex_);
    return isControllingAudioVol_;
}
bool CH3_AE_AudioController::hasVolumeView() const {
    std::lock_guard lock(mutex_);
    return hasVolumeView_;
}
float CH3_AE_AudioController::originalVol_headset() const {
    std::lock_guard lock(mutex_);
    return originalVol_headset_;
}
double CH3_AE_AudioController::requiredAudioVolume() const {
    std::lock_guard lock(mutex_);
    return requiredAudioVolume_;
}
int CH3_AE_AudioController::wrongRouteCount() const {
    std::lock_guard lock(mutex_);
    return PollingDetect_wrongRouteCount_Headphone_;
}
bool CH3_AE_AudioController::isVolumePolling() const {
    std::lock_guard lock(mutex_);
    return volPollingTimer_.isPending();
}

}  // namespace trovix
