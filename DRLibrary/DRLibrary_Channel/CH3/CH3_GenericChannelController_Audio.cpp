// CH3_GenericChannelController: the audio link. Starting and stopping the
// player and recorder, the power signal, the audio session's state, and the
// audio controller's and decoder's reports relayed to the delegate.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelEvent.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"
#include "Platform/Dispatch/Scheduler.h"

namespace trovix {

using platform::Bytes;
using DelegateOp = CH3_GenericChannelControllerDelegate::Operation;

// ---------------------------------------------------------------- audio link

bool CH3_GenericChannelController::startCH3_GenericChannelController() {
    updateDRProjectSettings();
    auto link = audioLink();
    // A failed activation is reported by the session object itself.
    if (!link || !link->activateAudioSession()) return false;
    // The session has already been activated above, so a call while the unit is running still
    // renews the session but leaves the player, recorder and volume as they are.
    if (isStartedAudioPlayerAndRecorder()) return true;
    link->setupAudioSession();
    link->startPlayerAndRecorder();
    {
        // The flag has to be set before the Idle report below, which works out audioState_ from
        // it: with the flag set the state becomes 1, with the flag still false it would become 0.
        std::lock_guard lock(mutex_);
        isStartedAudioPlayerAndRecorder_ = true;
    }
    TriggerCallback_AudioStateChange(CH3_AudioState_Idle);
    link->setupAudioVolume(objCommandFormatBuilder()->audioVolume());
    addToThread(*this, kSendAndDecodeThreadName, "hideSystemVolumePopupAndSaveCurrentVolume");
    return true;
}

// One stop makes two reports: the Stopped state from stopPlayerAndRecorderAndReset, then the
// AudioStopped event. The event goes through TriggerCallback_AudioError, which clears the child
// data once more; the started flag is false by then, so the idle branch leaves audioState_ at 0.
void CH3_GenericChannelController::stopCH3_GenericChannelController() {
    addToThread(*this, kSendAndDecodeThreadName, "showSystemVolumePopupAndRestoreVolume");
    stopPlayerAndRecorderAndReset();
    TriggerCallback_AudioError(CH3_ChannelEvent_AudioStopped);
}

// Delayed calls and the validator's temporary result are dropped first, the tone is set to zero
// while the player still runs, and the session is deactivated last. Without a link those steps
// fall away, but the flag is still cleared and the Stopped state still reported.
void CH3_GenericChannelController::stopPlayerAndRecorderAndReset() {
    clearChildControllerTempData();
    if (auto link = audioLink()) {
        link->GenerateTone_PlayZero();
        link->stopPlayerAndRecorderAndReset();
        link->stopPollingUpdateAudioVolume("stopPlayerAndRecorderAndReset");
        link->deactivateAudioSession();
    }
    {
        std::lock_guard lock(mutex_);
        isStartedAudioPlayerAndRecorder_ = false;
    }
    TriggerCallback_AudioStateChange(CH3_AudioState_Stopped);
}

void CH3_GenericChannelController::cancelAllCallbackSelector() {
    // Only the delayed calls the calling thread scheduled for this controller.
    if (auto queue = platform::Scheduler::current()->currentQueue()) queue->cancelDelayedTasks(this);
}

// The closing Idle call only recomputes audioState_ to 1 or 0 and is not passed to the delegate.
// TriggerCallback_AudioError and the unplug cases run this before their event, while deliver runs
// it after the event for a frame error.
void CH3_GenericChannelController::clearChildControllerTempData() {
    cancelAllCallbackSelector();
    objValidateSignalResult()->clearTempResult();
    TriggerCallback_AudioStateChange(CH3_AudioState_Idle);
}

// Only the flag changes: the player, recorder and session are not touched and nothing is reported.
// The next start then runs the whole setup instead of returning early at its started test.
void CH3_GenericChannelController::forceResetIsStartedAudioPlayerAndRecorder() {
    std::lock_guard lock(mutex_);
    isStartedAudioPlayerAndRecorder_ = false;
}

void CH3_GenericChannelController::startPowerSignal() {
    if (!isPassedSignalGenerateChecking()) return;
    if (auto link = audioLink()) link->GenerateTone_PlayNonStopPowerFreq();
}

void CH3_GenericChannelController::stopPowerSignal() {
    if (auto link = audioLink()) link->GenerateTone_PlayZero();
}

// More than a test, since it may start the unit. A released resource is reported as an event, and
// a missing link counts as a missing headset and is reported as detection value 2. A caller that
// gets true can play its tone at once, as startPowerSignal does.
bool CH3_GenericChannelController::isPassedSignalGenerateChecking() {
    if (isReleasedAudioResource()) {
        TriggerCallback_AudioError(CH3_ChannelEvent_AudioResourcesReleased);
        return false;
    }
    auto link = audioLink();
    if (!link || !link->IsHeadSetPluggedIn()) {
        TriggerCallback_DeviceDetection(2);
        return false;
    }
    if (!link->activateAudioSession()) return false;
    if (isStartedAudioPlayerAndRecorder()) return true;
    return startCH3_GenericChannelController();
}

void CH3_GenericChannelController::setDetectDeviceChange(bool detect) {
    {
        std::lock_guard lock(mutex_);
        detectDeviceChange_ = detect;
    }
    // The link is called after the lock is released, so no link code runs with mutex_ held here.
    if (auto link = audioLink()) link->setDetectDeviceChange(detect);
}

bool CH3_GenericChannelController::isDevicePresent() {
    auto link = audioLink();
    return link && link->isDevicePresent();
}

bool CH3_GenericChannelController::isAllowMicrophoneUsage() {
    auto link = audioLink();
    return link && link->isAllowMicrophoneUsage();
}

bool CH3_GenericChannelController::IsOtherAudioIsPlaying() {
    auto link = audioLink();
    return link && link->IsOtherAudioIsPlaying();
}

void CH3_GenericChannelController::hideSystemVolumePopupAndSaveCurrentVolume() {
    if (auto link = audioLink()) link->hideSystemVolumePopupAndSaveCurrentVolume("GA");
}

void CH3_GenericChannelController::showSystemVolumePopupAndRestoreVolume() {
    if (auto link = audioLink()) link->showSystemVolumePopupAndRestoreVolume("GA");
}

double CH3_GenericChannelController::getSignalPlayingTime() const {
    return objCommandFormatBuilder()->signalPlayingTime();
}

double CH3_GenericChannelController::receivedFrequency() const {
    std::lock_guard lock(mutex_);
    return receivedFrequency_;
}

int CH3_GenericChannelController::audioState() const {
    std::lock_guard lock(mutex_);
    return audioState_;
}

int CH3_GenericChannelController::objDRProjectCode() const {
    std::lock_guard lock(mutex_);
    return objDRProjectCode_;
}

bool CH3_GenericChannelController::isReleasedAudioResource() const {
    std::lock_guard lock(mutex_);
    return isReleasedAudioResource_;
}

bool CH3_GenericChannelController::detectDeviceChange() const {
    std::lock_guard lock(mutex_);
    return detectDeviceChange_;
}

bool CH3_GenericChannelController::isStartedAudioPlayerAndRecorder() const {
    std::lock_guard lock(mutex_);
    return isStartedAudioPlayerAndRecorder_;
}

// Reports a state only when it differs from the stored one, except CommandSent: two of those in a
// row give two callbacks, while two AnswerBegun in a row give one. The choice is made under the
// lock and the delegate is called after it, so a slow callback does not block other users of
// mutex_.
void CH3_GenericChannelController::TriggerCallback_AudioStateChange(int value) {
    bool tell = false;
    {
        std::lock_guard lock(mutex_);
        if (value == CH3_AudioState_Idle) {
            // Back to idle is not reported; the state follows the unit.
            audioState_ = isStartedAudioPlayerAndRecorder_ ? 1 : 0;
            return;
        }
        tell = value != audioState_ || value == CH3_AudioState_CommandSent;
        audioState_ = value;
    }
    if (!tell) return;
    if (auto d = delegate()) d->onAudioStateChange(value);
}

// Value 2 means no device, 1 unplugged, 0 plugged in. Value 2 is reported whatever
// detectDeviceChange_ says, because it also answers a failed attempt to send a signal. With the
// flag off, value 1 still clears the temporary data but the delegate hears nothing.
void CH3_GenericChannelController::TriggerCallback_DeviceDetection(int value) {
    cancelAllCallbackSelector();
    auto d = delegate();
    switch (value) {
    case 2:
        clearChildControllerTempData();
        if (d) d->onEvent(CH3_ChannelEvent_NoAudioDevice);
        break;
    case 1:
        clearChildControllerTempData();
        if (d && detectDeviceChange() && d->answers(DelegateOp::onDeviceUnplugged)) d->onDeviceUnplugged();
        break;
    case 0:
        if (d && detectDeviceChange() && d->answers(DelegateOp::onDevicePlugged)) d->onDevicePlugged();
        break;
    default: break;
    }
}

void CH3_GenericChannelController::TriggerCallback_AudioError(int event) {
    clearChildControllerTempData();
    if (auto d = delegate()) d->onEvent(event);
}

// Turns the link's current event code into a delegate event, a stop or a device detection; codes
// without a case are ignored. The code is read from the link when the handler runs, not passed in.
void CH3_GenericChannelController::KvoResultHandler_AudioController() {
    auto link = audioLink();
    if (!link) return;
    switch (link->objAudioEventCode()) {
    case 5:
    case 6: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession1); break;
    case 7: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession2); break;
    case 8: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession3); break;
    case 10: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession10); break;
    // No error event here: the delegate learns of this stop only through the Stopped state.
    case 102: stopPlayerAndRecorderAndReset(); break;
    // The interruption is reported before the stop, so the delegate knows the reason when the
    // Stopped state arrives.
    case 103:
        TriggerCallback_AudioError(CH3_ChannelEvent_AudioInterrupted);
        stopPlayerAndRecorderAndReset();
        break;
    case 202:
        TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession9);
        // Only the session is set up again; the player and recorder are not started here and the
        // started flag keeps its value.
        link->setupAudioSession();
        break;
    case 300:
    case 401: TriggerCallback_DeviceDetection(0); break;
    case 301:
    case 402:
        link->GenerateTone_PlayZero();
        TriggerCallback_DeviceDetection(1);
        break;
    case 501: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession11); break;
    default: break;
    }
}

void CH3_GenericChannelController::decoderStateChangeHandler_SignalStart() {
    // Project code 4 handles the signal on the send-and-decode thread, so the performInMainThread
    // methods do not run on the main thread for it. Other codes use the main queue.
    if (objDRProjectCode() == 4) {
        addToThread(*this, kSendAndDecodeThreadName, "performInMainThread_SignalStart");
        return;
    }
    // The posted task holds only a weak reference: it does not keep the controller alive, and it
    // does nothing if the controller is gone when its turn comes.
    std::weak_ptr<CH3_GenericChannelController> weak = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weak] {
        if (auto self = weak.lock()) self->performInMainThread_SignalStart();
    });
}

void CH3_GenericChannelController::decoderStateChangeHandler_SignalEnd() {
    // Same choice of thread as for the signal start, so the begin and end of one answer are handed
    // to the same queue.
    if (objDRProjectCode() == 4) {
        addToThread(*this, kSendAndDecodeThreadName, "performInMainThread_SignalEnd");
        return;
    }
    std::weak_ptr<CH3_GenericChannelController> weak = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weak] {
        if (auto self = weak.lock()) self->performInMainThread_SignalEnd();
    });
}

void CH3_GenericChannelController::performInMainThread_SignalStart() {
    TriggerCallback_AudioStateChange(CH3_AudioState_AnswerBegun);
}

void CH3_GenericChannelController::performInMainThread_SignalEnd() {
    TriggerCallback_AudioStateChange(CH3_AudioState_AnswerEnded);
    auto link = audioLink();
    if (!link) return;
    const Bytes answer = link->getSignalResult();
    {
        // The frequency is stored before the answer is checked, so a delegate that calls
        // receivedFrequency() from its data callback gets the value of this answer.
        std::lock_guard lock(mutex_);
        receivedFrequency_ = link->getSignalFrequency();
    }
    // The project code picks the check in validateNow: 4 and 7 go to the C05 check, 13 to the C11
    // check, and other codes only keep the bytes in receivedAudioData_. The length argument is not
    // used there; the data's own size counts.
    validateSignalResult(static_cast<int>(answer.size()), answer, false);
}

}  // namespace trovix
