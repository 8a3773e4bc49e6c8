// EmvDevice3_ZIOldProtocl_MainController: the audio stop while the app stays
// in the background, and the controller reset it uses. All on the main queue.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/App/Application.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using platform::Array;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;

namespace {
// WillResignActiveNotification picks one of these, in seconds: the short one when the command
// history is empty, the long one when commands have been exchanged and a reply may still come.
constexpr double kStopDelayIdle = 0.1;
constexpr double kStopDelayTraffic = 10.0;

bool isInBackground() { return platform::Application::sharedApplication().isInBackground(); }
}  // namespace

const std::vector<int>& C::backgroundTimeoutCmdIDs() {
    // Card and EMV traffic that the app must hear was cut off.
    static const std::vector<int> ids{0x2C, 0x2D, 0x3A, 0x3B, 0x78, 0x79, 0x86, 0x87};
    return ids;
}

// One listed ID anywhere in the history is enough for true; an empty history gives false, so an
// idle app hears no timeout error.
bool C::isTriggerBackgroundTimeoutError(const Array& history) {
    const auto& ids = backgroundTimeoutCmdIDs();
    for (int id : EmvDevice3_OldProtocl_Common::historyIDs(history))
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) return true;
    return false;
}

// Resigning active does not yet mean being in the background, so this only schedules the stop;
// stopAudioAfterPressedHome checks the real state when it runs.
void C::WillResignActiveNotification() {
    if (!delegate()) return;
    performSelector_stopAudioAfterPressedHome(channel()->commandHistory().empty() ? kStopDelayIdle : kStopDelayTraffic);
}

// A negative delay cancels the pending stop and schedules no new one.
void C::WillEnterForegroundNotification() { performSelector_stopAudioAfterPressedHome(-1); }

// Cancelling before posting keeps at most one stop pending, and the latest call decides its time:
// a call with 10.0 while a 0.1 stop waits moves the stop to ten seconds from now. Both steps run
// inside one main-queue task, so calls from other threads cannot interleave between them.
void C::performSelector_stopAudioAfterPressedHome(double seconds) {
    auto& main = platform::Scheduler::current()->mainQueue();
    main.post([this, seconds] {
        auto& q = platform::Scheduler::current()->mainQueue();
        q.cancelDelayedTask(this, "stopAudioAfterPressedHome");
        if (seconds >= 0) q.postNamedAfter(platform::durationFromSeconds(seconds), *this, "stopAudioAfterPressedHome");
    });
}

void C::stopAudioAfterPressedHome() {
    platform::Scheduler::current()->mainQueue().post([this] {
        if (!isInBackground() || !delegate()) return;
        // The history is copied before it is cleared below, because the error decision at the end
        // still needs it.
        const Array history = channel()->commandHistory();
        resetEmvDevice3_ZIOldProtocl_MainController();
        stopAudio();
        channel()->clearCommandHistory();
        if (isTriggerBackgroundTimeoutError(history))
            postError(EmvDevice3_GlobalEnum_ErrorType_AudioBackgroundTimeout,
                      "EmvDevice3_GlobalEnum_ErrorType_AudioBackgroundTimeout");
    });
}

// Unlike stopAudioAfterPressedHome, this works without a delegate, leaves the command history
// alone and reports no error.
void C::stopAudioAfterPressedHome_WithoutBackgroundError() {
    platform::Scheduler::current()->mainQueue().post([this] {
        if (!isInBackground()) return;
        resetEmvDevice3_ZIOldProtocl_MainController();
        stopAudio();
    });
}

// The one-second timer runs on the caller's queue; the named task then hops to the main queue by
// itself.
void C::postQuietStop() { postAfterOnCurrentQueue(1.0, "stopAudioAfterPressedHome_WithoutBackgroundError"); }

// These strings must equal the names used when the deliveries are posted, trailing colon included,
// or the cancel finds nothing and a stale result reaches the app after a reset.
const std::vector<const char*>& C::resetCancelledDispatchers() {
    static const std::vector<const char*> names{
        "performSelector_onDeviceHere",
        "performSelector_onReturnKsn",
        "performSelector_onReturnDeviceInfo",
        "performSelector_onRequestSetAmount",
        "performSelector_onRequestTerminalTime",
        "performSelector_onRequestSelectApplication",
        "performSelector_onRequestPinEntry",
        "performSelector_onRequestCheckServerConnectivity",
        "performSelector_onRequestOnlineProcess",
        "performSelector_onRequestFinalConfirm",
        "performSelector_onReturnCheckCardResult",
        "performSelector_onReturnTransactionResult",
        "performSelector_onReturnEncryptDataResult",
        "performSelector_onZodIdiza0ReturnRuvazBatchExchangeApduResult:",
    };
    return names;
}

// Pending deliveries are cancelled before the data is cleared, so none is left to run on emptied
// values. A null queue is skipped, and when both queues are the same one the second pass is
// harmless.
void C::resetEmvDevice3_ZIOldProtocl_MainController() {
    // Deliveries wait on the decoding thread; the reset may run on any.
    for (const auto& queue : {channel()->sendAndDecodeThread(), platform::Scheduler::current()->currentQueue()})
        if (queue)
            for (const char* name : resetCancelledDispatchers()) queue->cancelDelayedTask(this, name);
    ResetTimerAndResetTempData();
    data().clearPresetAmountData();
    EmvDevice3_MainController::sharedController()->resetEmvDeviceController(true);
}

}  // namespace trovix
