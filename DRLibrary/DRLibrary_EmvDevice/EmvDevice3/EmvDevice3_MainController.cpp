// EmvDevice3_MainController: the instance, its delegate, the debug hook and
// the table of operations that may be queued by name.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Dispatch/Scheduler.h"

#include <atomic>
#include <mutex>

namespace trovix {

namespace {

// Allocated once and never freed, so a thread that still writes debug lines while the process
// exits does not meet a destroyed mutex. The hook below is kept the same way.
std::mutex& hookMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}
std::function<void(const std::string&)>& hook() {
    static auto* h = new std::function<void(const std::string&)>();
    return *h;
}
// Set with the hook, under its lock; read without it, so that a line with no
// hook to take it costs neither the lock nor a copy of the hook.
std::atomic<bool> hookIsSet{false};

}  // namespace

// The local static makes racing first callers build one instance. The heap-held pointer is never
// deleted, so the reference count cannot reach zero and shared_from_this() keeps working for the
// whole run.
std::shared_ptr<EmvDevice3_MainController> EmvDevice3_MainController::sharedController() {
    // Lives until the process ends; made on first use.
    static auto* instance = new std::shared_ptr<EmvDevice3_MainController>(new EmvDevice3_MainController());
    return *instance;
}

EmvDevice3_MainController::EmvDevice3_MainController() {
    // The handler looks the instance up when it runs instead of capturing this, because no shared
    // pointer owns the object during construction. It must not fire before the constructor
    // returns: sharedController() would then re-enter its own static initialisation.
    EmvDevice3_CommModeController::sharedController().setErrorReporter([](int errorType, const std::string& message) {
        auto self = sharedController();
        // The update controller is stopped before the error is reported, so the delegate hears of
        // the lost link only afterwards.
        if (errorType == EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized) self->instantStopOtaController();
        self->TriggerCallback_onError(errorType, message);
    });
    registerApplicationNotifications();
    // The process's legacy controllers serve readers with old firmware.
    legacy_ = EmvDevice3_OldProtocl_LegacyControllers::sharedInstance();
}

EmvDevice3_MainController::~EmvDevice3_MainController() {
    for (auto token : notificationTokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::shared_ptr<CH3_GenericChannelController> EmvDevice3_MainController::channel() const {
    return CH3_GenericChannelController::sharedController();
}

void EmvDevice3_MainController::setDelegate(std::weak_ptr<EmvDevice3_MainControllerDelegate> delegate) {
    {
        // The scope ends the lock before the calls into the channel and the Bluetooth controller
        // below.
        std::lock_guard lock(data().mutex());
        delegate_ = std::move(delegate);
    }
    // Asks for the live object, not the argument: an empty pointer and one whose object has
    // already gone both take the else branch.
    if (this->delegate()) {
        auto self = shared_from_this();
        channel()->setBTv2ScanAndConnectionDelegate(self);
        channel()->setBTv4ScanAndConnectionDelegate(self);
        channel()->setUsbScanAndConnectionDelegate(self);
        EmvDevice3_BluetoothController::sharedController().setDelegate(self);
        // If the audio resource was released earlier, the objects are set up again before the
        // project settings are applied.
        if (channel()->isReleasedAudioResource()) initAllObject();
        updateDRProjectSettings();
    } else {
        if (data().isWaitingForceDisconnectResult()) disconnectBTv4AndResetState("setDelegate");
        // Detaches only while the channel still reports to this controller; another object that
        // has taken the channel over keeps it.
        if (channel()->delegate().get() == this) channel()->setDelegate({});
    }
    setCallbackType("EmvDevice");
}

// Gives a strong pointer, so the delegate cannot be destroyed while the caller uses it; null once
// it has gone.
std::shared_ptr<EmvDevice3_MainControllerDelegate> EmvDevice3_MainController::delegate() const {
    std::lock_guard lock(data().mutex());
    return delegate_.lock();
}

bool EmvDevice3_MainController::isDebugHookSet() { return hookIsSet.load(std::memory_order_acquire); }

// The hook is copied under the lock and called outside it, so a hook may itself print or replace
// the hook without deadlocking on the non-recursive mutex.
void EmvDevice3_MainController::printDebugMessage(const std::string& line) {
    if (!isDebugHookSet()) return;
    std::function<void(const std::string&)> h;
    {
        std::lock_guard lock(hookMutex());
        h = hook();
    }
    // The hook may have been cleared between the flag test and the copy.
    if (h) h(line);
}

void EmvDevice3_MainController::setDebugHook(std::function<void(const std::string&)> h) {
    std::lock_guard lock(hookMutex());
    hook() = std::move(h);
    // Stored while the lock is held, so concurrent setters cannot leave the flag disagreeing with
    // the hook. An empty function turns it false. A print that has already copied the old hook may
    // still call it after this returns.
    hookIsSet.store(static_cast<bool>(hook()), std::memory_order_release);
}

// Tasks are posted by text, so a name here must match the posted one exactly, the trailing colon
// included. Some names lead to a differently named member: "PS_onError:" runs PS_onError_Delayed,
// which takes a Value where PS_onError takes a Dictionary.
const platform::NamedTaskTable<EmvDevice3_MainController>& EmvDevice3_MainController::namedTasks() {
    using C = EmvDevice3_MainController;
    static const platform::NamedTaskTable<C> table{
        {"sendCommandInCurrentCommChannel", &C::sendCommandInCurrentCommChannel},
        {"Timer_StartTimerWithMaxResendCount", &C::Timer_StartTimerWithMaxResendCount},
        {"Timer_CheckAndNotifyTimeout", &C::Timer_CheckAndNotifyTimeout},
        {"Timer_StopTimer", &C::Timer_StopTimer},
        {"operationDeadlineReached:", &C::operationDeadlineReached},
        {"startCH3_GenericChannelController", &C::startCH3_GenericChannelController},
        {"generateChannelAckWithDelay", &C::generateChannelAckWithDelay},
        {"generateResponseAckWithAckNameWithDelay", &C::generateResponseAckWithAckNameWithDelay},
        {"performSelector_connectBTv4withUUID", &C::performSelector_connectBTv4withUUID},
        {"TriggerCallback_onEmvDeviceGenericCallback_withDelay:",
         &C::TriggerCallback_onEmvDeviceGenericCallback_withDelay},
        {"PS_onSessionError:", &C::PS_onSessionError_Delayed},
        {"PS_onError:", &C::PS_onError_Delayed},
        {"performCallback:", &C::performCallback_Delayed},
        {"stopAudioAfterPressedHome", &C::stopAudioAfterPressedHome},
        {"stopAudioAfterPressedHome_WithoutBackgroundError", &C::stopAudioAfterPressedHome_WithoutBackgroundError},
        // Link management and the notices' delayed disconnects.
        {"sendStartUpCommand", &C::sendStartUpCommand},
        {"performSelector_disconnectBTv2AndResetState", &C::performSelector_disconnectBTv2AndResetState},
        {"performSelector_disconnectBTv4AndResetState", &C::performSelector_disconnectBTv4AndResetState},
        {"disconnectBT4_EmvDevice", &C::disconnectBT4_EmvDevice},
    };
    return table;
}

void EmvDevice3_MainController::postAfterOnCurrentQueue(double seconds, std::string_view taskName,
                                                        platform::Value value) {
    auto scheduler = platform::Scheduler::current();
    auto queue = scheduler->currentQueue();
    // A thread without a queue of its own posts to the main queue, so the task then runs there and
    // not on the calling thread.
    platform::TaskQueue& target = queue ? *queue : scheduler->mainQueue();
    target.postNamedAfter(platform::durationFromSeconds(seconds), *this, taskName, std::move(value));
}

}  // namespace trovix
