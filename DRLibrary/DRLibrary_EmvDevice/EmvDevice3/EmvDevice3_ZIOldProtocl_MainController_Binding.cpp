// EmvDevice3_ZIOldProtocl_MainController: the instance, its delegate, the
// channel binding, plug changes, channel events and received frames.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelEvent.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/App/Application.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;

// The local static makes concurrent first calls wait for one construction. The shared_ptr itself
// is on the heap and is not deleted, so no controller destructor runs during static destruction.
// The controller is owned by a shared_ptr before initAllObject runs, which weak_from_this needs.
// initAllObject must not call sharedController() directly, since the static is still being
// initialised then; its observers do so only when a notification arrives.
std::shared_ptr<C> C::sharedController() {
    // Lives until the process ends; made on first use.
    static auto* instance = new std::shared_ptr<C>([] {
        auto c = std::shared_ptr<C>(new C());
        c->initAllObject();
        return c;
    }());
    return *instance;
}

C::EmvDevice3_ZIOldProtocl_MainController() = default;

// The observers were registered with the notification center, so their tokens have to be handed
// back here.
C::~EmvDevice3_ZIOldProtocl_MainController() {
    for (auto token : notificationTokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void C::stopAudio() const { EmvDevice3_MainController::sharedController()->stopAudio(); }

// The text is captured by value, so the closure does not depend on the caller's string still
// existing when the delegate is called.
void C::postError(int errorType, const std::string& errorMessage) const {
    postToDelegate(Op::onZodIdiza0Error_errorMessage_,
                   [errorType, errorMessage](Delegate& d) { d.onZodIdiza0Error(errorType, errorMessage); });
}

// Maps the names used for delayed and cross-thread calls to methods. A new named task needs an
// entry here, and the string has to match the posting and cancelling sites letter for letter,
// including the colon that some names end with.
const platform::NamedTaskTable<C>& C::namedTasks() {
    static const platform::NamedTaskTable<C> table{
        {"ZodIdiza0DecodeCommandData:", &C::ZodIdiza0DecodeCommandData},
        {"GenerateCommandUsingTempDataWithDelay_NewThread", &C::GenerateCommandUsingTempDataWithDelay_NewThread},
        {"GenerateCommandUsingTempDataWithDelay_isResend_NewThread",
         &C::GenerateCommandUsingTempDataWithDelay_isResend_NewThread},
        {"GenerateCommandUsingTempDataWithDelay", &C::GenerateCommandUsingTempDataWithDelay},
        {"GenerateCommandUsingTempDataWithDelay_isResend", &C::GenerateCommandUsingTempDataWithDelay_isResend},
        {"GenerateAckWithDelay_NewThread", &C::GenerateAckWithDelay_NewThread},
        {"GenerateAckWithDelay", &C::GenerateAckWithDelay},
        {"Timer_StartTimerWithMaxResendCount", &C::Timer_StartTimerWithMaxResendCount},
        {"Timer_CheckAndNotifyTimeout", &C::Timer_CheckAndNotifyTimeout},
        {"Timer_StopTimer", &C::Timer_StopTimer},
        {"startCH3_GenericChannelController", &C::startCH3_GenericChannelController},
        {"stopAudioAfterPressedHome", &C::stopAudioAfterPressedHome},
        {"stopAudioAfterPressedHome_WithoutBackgroundError", &C::stopAudioAfterPressedHome_WithoutBackgroundError},
        {"performSelector_onDeviceHere", &C::performSelector_onDeviceHere},
        {"performSelector_onReturnKsn", &C::performSelector_onReturnKsn},
        {"performSelector_onReturnDeviceInfo", &C::performSelector_onReturnDeviceInfo},
        {"performSelector_onRequestSetAmount", &C::performSelector_onRequestSetAmount},
        {"performSelector_onRequestTerminalTime", &C::performSelector_onRequestTerminalTime},
        {"performSelector_onRequestSelectApplication", &C::performSelector_onRequestSelectApplication},
        {"performSelector_onRequestPinEntry", &C::performSelector_onRequestPinEntry},
        {"performSelector_onRequestCheckServerConnectivity", &C::performSelector_onRequestCheckServerConnectivity},
        {"performSelector_onRequestOnlineProcess", &C::performSelector_onRequestOnlineProcess},
        {"performSelector_onRequestFinalConfirm", &C::performSelector_onRequestFinalConfirm},
        {"performSelector_onRequestVerifyID", &C::performSelector_onRequestVerifyID},
        {"performSelector_onReturnCheckCardResult", &C::performSelector_onReturnCheckCardResult},
        {"performSelector_onReturnTransactionResult", &C::performSelector_onReturnTransactionResult},
        {"performSelector_onReturnEncryptDataResult", &C::performSelector_onReturnEncryptDataResult},
        {"performSelector_onZodIdiza0ReturnRuvazBatchExchangeApduResult:",
         &C::performSelector_onZodIdiza0ReturnRuvazBatchExchangeApduResult},
        {"performSelector_onWaitingForCard", &C::performSelector_onWaitingForCard},
        {"sendOnlineProcessResultAgain", &C::sendOnlineProcessResultAgain},
    };
    return table;
}

// ---------------------------------------------------------------- binding

void C::setDelegate(std::weak_ptr<Delegate> delegate) {
    // Stored first, because the test below reads the stored delegate back. An empty or already
    // expired pointer therefore counts as no delegate and detaches the channel.
    storeDelegate(std::move(delegate));
    if (!this->delegate()) {
        channel()->setDelegate({});
        return;
    }
    // Once the channel has released its audio resources, a new delegate needs the full
    // initialisation again. That path already ends in updateAudioSetting, and the call below then
    // just sets the same values a second time.
    if (channel()->isReleasedAudioResource()) initAllObject();
    updateAudioSetting();
}

bool C::detectDeviceChange() const {
    std::lock_guard lock(mutex_);
    return detectDeviceChange_;
}

// This flag only decides whether clearAndReport tells the delegate about plug changes; the
// channel's own detection is switched on separately in updateAudioSetting.
void C::setDetectDeviceChange(bool detect) {
    std::lock_guard lock(mutex_);
    detectDeviceChange_ = detect;
}

bool C::isUsingGetEmvCardNumber() const {
    std::lock_guard lock(mutex_);
    return isUsingGetEmvCardNumber_;
}

// Chooses the form of the next card-data reply: decodeCardData reports just the card number when
// this is true, and sets it back to false as it does so.
void C::setIsUsingGetEmvCardNumber(bool value) {
    std::lock_guard lock(mutex_);
    isUsingGetEmvCardNumber_ = value;
}

// Binds the channel as updateAudioSetting does, but leaves its plug detection as it is.
void C::updateControllerDelegateSetting() {
    if (!delegate()) return;
    channel()->setDelegate(weak_from_this());
    channel()->setDRProjectCode(kProjectCode);
}

void C::initAllObject() {
    // The setter takes mutex_ itself, so it is called before the locked block. Each initialisation
    // turns plug reports back on, even if the app had switched them off, and setDelegate can lead
    // here.
    setDetectDeviceChange(true);
    {
        std::lock_guard lock(mutex_);
        // Observed once for the life of the controller, however often it is
        // initialised again.
        if (notificationTokens_.empty()) {
            auto& center = platform::NotificationCenter::defaultCenter();
            // The handler looks the controller up through sharedController() instead of capturing
            // this, so it holds no raw pointer.
            notificationTokens_.push_back(center.addObserverForName(
                platform::UIApplicationWillResignActiveNotification,
                [](const platform::Notification&) { sharedController()->WillResignActiveNotification(); }));
            notificationTokens_.push_back(center.addObserverForName(
                platform::UIApplicationWillEnterForegroundNotification,
                [](const platform::Notification&) { sharedController()->WillEnterForegroundNotification(); }));
        }
    }
    updateAudioSetting();
}

// Without a delegate nothing is bound. The channel gets a weak reference, so it does not keep the
// controller alive, and its detection is always enabled here whatever detectDeviceChange_ says.
void C::updateAudioSetting() {
    if (!delegate()) return;
    auto ch = channel();
    ch->setDelegate(weak_from_this());
    ch->setDRProjectCode(kProjectCode);
    ch->setDetectDeviceChange(true);
}

// The notification tokens stay, so a later initAllObject adds no second pair of observers. The
// delegate and the command data are reset outside the lock, which covers just the fields of this
// class.
void C::resetForTesting() {
    storeDelegate({});
    {
        std::lock_guard lock(mutex_);
        detectDeviceChange_ = true;
        isUsingGetEmvCardNumber_ = false;
        resultObserver_ = nullptr;
    }
    data().resetForTesting();
}

// ---------------------------------------------------------------- channel events

void C::onDataReceivedDataCResendByte(std::uint8_t cmdID, const Bytes& data, std::uint8_t cResendByte) {
    // With no delegate to answer, a frame is dropped before it costs any decoding.
    if (!delegate()) return;
    // Only the payload's size is logged, since the bytes may hold card data.
    platform::logDebug("ZI0 received ID " + std::to_string(cmdID) + ", " + std::to_string(data.size()) +
                       " bytes, status " + std::to_string(cResendByte));
    // Decoding is moved off the channel's callback onto the decoding thread. The dictionary is the
    // task's single argument, so its three keys must match what ZodIdiza0DecodeCommandData reads.
    channel()->addToThread(*this, CH3_GenericChannelController::kSendAndDecodeThreadName, "ZodIdiza0DecodeCommandData:",
                           Value(Dictionary{{"cCmdID", static_cast<int>(cmdID)},
                                            {"cResendByte", static_cast<int>(cResendByte)},
                                            {"commandPayload", data}}));
}

void C::onAudioStateChange(int audioState) {
    // The frame's waveform has been handed to the audio output.
    if (audioState == CH3_AudioState_CommandSent) handleWaitingForResultCmd();
}

// Plugging and unplugging both end whatever was in progress, so timers, temporary data, preset
// amounts and history go in either case. The detection flag is tested after that: with it off, the
// state is still cleared and only the delegate call is left out.
void C::clearAndReport(bool isPlugged) {
    // The device information is cleared only when this protocol's product name is in it, which
    // leaves an entry with another product name untouched.
    if (data().unifiedDeviceInfoDict().textOr("productName") == "ZodIdiza") data().clearUnifiedDeviceInfo();
    ResetTimerAndResetTempData();
    data().clearPresetAmountData();
    channel()->clearCommandHistory();
    if (!detectDeviceChange()) return;
    if (isPlugged)
        postToDelegate(Op::onZodIdiza0DevicePlugged, [](Delegate& d) { d.onZodIdiza0DevicePlugged(); });
    else
        postToDelegate(Op::onZodIdiza0DeviceUnplugged, [](Delegate& d) { d.onZodIdiza0DeviceUnplugged(); });
}

void C::onDevicePlugged() { clearAndReport(true); }
void C::onDeviceUnplugged() { clearAndReport(false); }

// Most cases act at once on the calling thread. Where a case resets, stops and reports, it does so
// in that order, so the delegate is told after the old command's timers and data are gone and may
// start anew.
void C::onEvent(int event) {
    auto& main = platform::Scheduler::current()->mainQueue();
    switch (event) {
        case CH3_ChannelEvent_NoAudioDevice:
            // No stopAudio here or in the interruption and release cases: these only clear the
            // command state and report.
            ResetTimerAndResetTempData();
            postToDelegate(Op::onZodIdiza0NoDeviceDetected, [](Delegate& d) { d.onZodIdiza0NoDeviceDetected(); });
            break;
        case CH3_ChannelEvent_AudioSession1:
            ResetTimerAndResetTempData();
            stopAudio();
            postError(EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart,
                      "EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart: Initialization fail");
            break;
        case CH3_ChannelEvent_AudioSession2:
            // The background state is read on the main queue, so the whole reaction moves there.
            // In the background the event is dropped entirely: no reset, no stop and no error.
            main.post([this] {
                if (platform::Application::sharedApplication().isInBackground()) return;
                ResetTimerAndResetTempData();
                stopAudio();
                postError(EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart,
                          "EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart: Err_FTS_1");
            });
            break;
        case CH3_ChannelEvent_AudioSession3:
            // Handled like the case above, except that no stop is requested, since a failed stop
            // is what is being reported.
            main.post([this] {
                if (platform::Application::sharedApplication().isInBackground()) return;
                ResetTimerAndResetTempData();
                postError(EmvDevice3_GlobalEnum_ErrorType_Unknown, "ERROR: Failed to stop audio session.");
            });
            break;
        case CH3_ChannelEvent_AudioInterrupted:
            ResetTimerAndResetTempData();
            postToDelegate(Op::onZodIdiza0Interrupted, [](Delegate& d) { d.onZodIdiza0Interrupted(); });
            break;
        case CH3_ChannelEvent_AudioResourcesReleased:
            ResetTimerAndResetTempData();
            postError(EmvDevice3_GlobalEnum_ErrorType_AudioNotYetStarted,
                      "EmvDevice3_GlobalEnum_ErrorType_AudioNotYetStarted: Err_FTS_3");
            break;
        case CH3_ChannelEvent_AudioStopped:
            // A stopped audio session is not treated as an error: the command state is cleared and
            // the delegate hears nothing.
            ResetTimerAndResetTempData();
            break;
        case CH3_ChannelEvent_AudioSession10:
            ResetTimerAndResetTempData();
            stopAudio();
            postError(EmvDevice3_GlobalEnum_ErrorType_Unknown, "EmvDevice3_GlobalEnum_ErrorType_Unknown: Err_UKN_4");
            break;
        case CH3_ChannelEvent_AudioSession11:
            ResetTimerAndResetTempData();
            stopAudio();
            postError(EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying,
                      "EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying");
            break;
        // Frame errors reset nothing: the reply timer stays armed and the
        // command is resent.
        case CH3_ChannelEvent_FrameCrcError:
            platform::logDebug("*** ZodIdizaLog_CRC ***");
            break;
        case CH3_ChannelEvent_FrameLengthError:
            platform::logDebug("*** ZodIdizaLog_DLNM_2 ***");
            break;
        case CH3_ChannelEvent_FrameOtherError:
            platform::logDebug("ZI0 received frame is malformed");
            break;
        // Unlisted events are ignored and leave the command state as it is.
        default:
            break;
    }
}

}  // namespace trovix
