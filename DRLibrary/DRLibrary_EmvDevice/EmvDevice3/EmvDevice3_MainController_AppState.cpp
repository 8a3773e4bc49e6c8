// EmvDevice3_MainController: its life around the links. The application's
// resign-active and enter-foreground notifications (the audio link stops a
// while after the app goes to the background), the background stops
// themselves, the audio stop, release, the controller state texts, the build
// number and the operations that only forward to the channel utilities.
// The notification handlers and both background stops run on the main
// queue; the delayed stops are named tasks of the main queue.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Platform/App/Application.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <cctype>

namespace trovix {

using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_MainController;

namespace {

// Stops the audio link some seconds after the app leaves the foreground, and tears the links down
// on request. Resign-active posts a task that arms one of two named delayed stops, and
// enter-foreground cancels both. A stop that comes due posts once more and acts only if the app is
// then still in the background on audio. The teardown calls overlap on purpose: stopAudio acts
// only in mode 0 or 1, while stopEmvDevice stops the channel in any mode.
constexpr const char* kStop10 = "stopAudioAfterPressedHome";
constexpr const char* kStop3 = "stopAudioAfterPressedHome_WithoutBackgroundError";
constexpr double kStopSeconds = 3.0;
constexpr double kStopAfterCardSeconds = 10.0;

// Each char passes through unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 can be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

platform::TaskQueue& mainQueue() { return platform::Scheduler::current()->mainQueue(); }

EmvDevice3_CommModeController& modes() { return EmvDevice3_CommModeController::sharedController(); }

bool inBackgroundOnAudio() {
    return platform::Application::sharedApplication().isInBackground() && modes().isAudioMode();
}

}  // namespace

std::string C::getApiBuildNumber() const {
    // The leading empty std::string makes every + a string concatenation; the channel's version
    // comes first, so the text changes with it.
    return std::string() + channel()->getCH3_GenericChannelControllerVersion() + ".E" + "2099" + "_IK" + "";
}

std::string C::getControllerStateString(int state) {
    switch (state) {
    case kState_CommLinkUninitialized: return "CommLinkUninitialized";
    case kState_Idle: return "Idle";
    case kState_WaitingForResponse: return "WaitingForResponse";
    case kState_Printing: return "Printing";
    default: return "Uncatched State";
    }
}

// ---------------------------------------------------------------- application state

void C::registerApplicationNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The controller lives until the process ends, so the observers may
    // reach it through its class operation.
    notificationTokens_.push_back(center.addObserverForName(
        platform::UIApplicationWillResignActiveNotification,
        [](const platform::Notification&) { sharedController()->WillResignActiveNotification(); }));
    notificationTokens_.push_back(center.addObserverForName(
        platform::UIApplicationWillEnterForegroundNotification,
        [](const platform::Notification&) { sharedController()->WillEnterForegroundNotification(); }));
}

// Without a delegate, or with a core format other than 10, no stop is armed. The weak pointer lets
// the posted task do nothing if the controller has gone by then.
void C::WillResignActiveNotification() {
    if (!delegate() || getApiCoreFormat() != 10) return;
    std::weak_ptr<C> weak = weak_from_this();
    mainQueue().post([weak] {
        if (auto self = weak.lock()) self->performSelector_stopAudioAfterPressedHome();
    });
}

// A stop that comes due in spite of this cancel does no harm in the foreground, because
// stopAudioOnMainQueueIfInBackground checks the app state again when it runs.
void C::WillEnterForegroundNotification() { cancelBackgroundStops(); }

void C::cancelBackgroundStops() {
    mainQueue().cancelDelayedTask(this, kStop10);
    mainQueue().cancelDelayedTask(this, kStop3);
}

void C::performSelector_stopAudioAfterPressedHome() {
    // Clears both names before arming one, so that a second resign-active restarts the wait
    // instead of leaving two stops pending under different names.
    cancelBackgroundStops();
    bool afterCardOrEmv = false;
    // Searches the whole history, not just the last command. The match is a lower-case substring,
    // so an entry "startEmv_Internal" counts through "startemv"; an entry that is not text reads
    // as empty and matches nothing.
    for (const Value& sent : data().commandHistoryArray_Sent()) {
        const std::string name = sent.ifText() ? lower(*sent.ifText()) : std::string();
        if (name.find("startemv") != std::string::npos || name.find("checkcard") != std::string::npos)
            afterCardOrEmv = true;
    }
    // One card or EMV command in the history gives the reader 10 seconds instead of 3. Both stops
    // end in stopAudioInBackgroundAndResetState; they differ in the wait and in the update check
    // of the shorter one.
    if (afterCardOrEmv)
        mainQueue().postNamedAfter(platform::durationFromSeconds(kStopAfterCardSeconds), *this, kStop10);
    else
        mainQueue().postNamedAfter(platform::durationFromSeconds(kStopSeconds), *this, kStop3);
}

void C::stopAudioAfterPressedHome() { stopAudioInBackgroundAndResetState(); }

void C::stopAudioAfterPressedHome_WithoutBackgroundError() {
    // The stop is dropped here, not postponed; it takes another resign-active to arm a new one.
    if (pendingCommandName() == "HostCmd_OTA_GenericCmd_0x8300") return;  // an update runs on
    stopAudioInBackgroundAndResetState();
}

void C::stopAudioOnMainQueueIfInBackground(bool isReportingTimeout) {
    std::weak_ptr<C> weak = weak_from_this();
    mainQueue().post([weak, isReportingTimeout] {
        auto self = weak.lock();
        // Checked inside the task, not before posting, since the app may return to the foreground
        // or the link may change while the task waits in the queue.
        if (!self || !inBackgroundOnAudio()) return;
        self->resetEmvDeviceController(true);
        self->stopAudio();
        // The quiet variant ends with what stopAudio left: mode 0 and the state
        // CommLinkUninitialized.
        if (!isReportingTimeout) return;
        // These two lines must follow stopAudio, which sets the uninitialized state and mode 0
        // itself. After a reported timeout the controller is thus Idle with mode 1 selected again.
        // The error goes through the main queue, so the delegate hears of it once this task has
        // finished.
        self->updateControllerState("stopAudioInBackgroundAndResetState", kState_Idle);
        modes().setCommMode("stopAudioInBackgroundAndResetState", 1);
        self->TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_AudioBackgroundTimeout,
                                      "ErrorType_AudioBackgroundTimeout");
    });
}

void C::stopAudioInBackgroundAndResetState() { stopAudioOnMainQueueIfInBackground(true); }

// Used after a session was initialized or failed, where the audio stop needs no error of its own.
void C::stopAudioAutomaticallyInBackground() { stopAudioOnMainQueueIfInBackground(false); }

void C::resetAfterAudioPluggedAndUnplugged() {
    if (modes().isAudioMode()) resetEmvDeviceController(true);
}

// ---------------------------------------------------------------- audio stop, session reset, release

void C::stopAudio() {
    // Only while the audio link is the one in use (or none is).
    const int mode = modes().getCurrentCommMode();
    // Any other mode, 2 for example, means another link is in use, and its session, timer and
    // channel must stay untouched.
    if (mode != 0 && mode != 1) return;
    resetSession(false);
    resetAfterAudioPluggedAndUnplugged();
    ResetTimerAndResetTempData();
    channel()->stopCH3_GenericChannelController();
    updateControllerState("stopAudio", kState_CommLinkUninitialized);
    // The mode is set last because resetAfterAudioPluggedAndUnplugged, called above, still has to
    // see the audio mode.
    modes().setCommMode("stopAudio", 0);
}

void C::resetSession(bool isTriggerCallback) {
    isRequestingSessionToken(true, "resetSession");
    EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("resetSession");
    // stopAudio passes false, so an audio stop clears the session without reporting a reset.
    if (isTriggerCallback) performCallback("PS_onSessionReset:", {});
}

// Leaves the controller state and the communication mode as they are, unlike stopAudio.
void C::stopEmvDevice() {
    ResetTimerAndResetTempData();
    channel()->stopCH3_GenericChannelController();
}

void C::releaseAudioResource() {
    {
        // Test and set happen under one lock, so of two threads only one goes on to release. The
        // lock ends before the channel is called.
        std::lock_guard lock(data().mutex());
        if (data().isReleasedAudioResource()) return;
        data().setIsReleasedAudioResource(true);
    }
    // The calling thread may belong to no queue, hence the test.
    if (auto queue = platform::Scheduler::current()->currentQueue()) queue->cancelDelayedTasks(this);
    auto ch = channel();
    ch->stopCH3_GenericChannelController();
    // Detaches only if this controller is still the channel's delegate, so that another object
    // registered since then keeps its place.
    if (ch->delegate().get() == this) ch->setDelegate({});
    ch->releaseSharedController();
}

void C::releaseEmvDevice3_MainController() {
    channel()->stopScanBTv2();
    channel()->stopScanBTv4();
    disconnectBTv4AndResetState("releaseEmvDevice3_MainController");
    stopAudio();
    // Needed even after stopAudio, which returns early in a mode other than 0 or 1 and then leaves
    // the channel running.
    stopEmvDevice();
}

// ---------------------------------------------------------------- forwards to the channel utilities

Dictionary C::decodeTlv(const std::string& hexTlv) const { return channel()->decodeTlv(hexTlv); }

// Asks the channel for a fixed set of tags; a tag absent from this list is not requested, whatever
// the input holds.
std::string C::ruvazGetIccData(const std::string& hexTlv) const {
    static const std::vector<std::string> tags{"9F26", "9F27", "9F10", "9F37", "9F36", "95",   "9A",
                                               "9C",   "9F02", "5F2A", "82",   "9F1A", "9F03", "9F33",
                                               "9F34", "9F35", "9F1E", "84",   "9F09", "9F41", "91",
                                               "71",   "72",   "DF31", "9F74", "9F63"};
    return channel()->filterTlv(hexTlv, tags);
}

Dictionary C::getE0ToE4DecodedTlvDict(const std::string& cmdName, const std::optional<std::string>& tagID,
                                      const Dictionary& tlvDict) const {
    // No tag means nothing to look up, so the result is empty. Otherwise the command name picks
    // the decoder: the two AID results need decodeTlv_AID, all others the general one.
    if (!tagID) return {};
    const std::string value = tlvDict.textOr(*tagID);
    if (cmdName == "DeviceResult_ReadAID_0x0271" || cmdName == "DeviceResult_UpdateAID_0x0273")
        return channel()->decodeTlv_AID(value);
    return channel()->decodeTlv(value);
}

std::string C::encrypt_TDES(const std::string& d, const std::string& k, bool cbc) const {
    return CH3_UtilityController::sharedController().encrypt_TDES(d, k, cbc);
}
std::string C::decrypt_TDES(const std::string& d, const std::string& k, bool cbc) const {
    return CH3_UtilityController::sharedController().decrypt_TDES(d, k, cbc);
}
std::string C::encrypt_AES(const std::string& d, const std::string& k, bool cbc) const {
    return CH3_UtilityController::sharedController().encrypt_AES(d, k, cbc);
}
std::string C::decrypt_AES(const std::string& d, const std::string& k, bool cbc) const {
    return CH3_UtilityController::sharedController().decrypt_AES(d, k, cbc);
}

}  // namespace trovix
