// EmvDevice3_ZROldProtocl_MainController: the instance, its delegate, the
// channel binding, plug changes, channel events and received frames.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelEvent.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;

namespace {
// Ties the controller to the generic channel and to its delegate. Setting a delegate also
// registers the controller with the channel; from then on received frames, plug changes and
// numbered channel events come in through the callbacks below. Frames are not decoded on the
// calling thread but queued by task name, and namedTasks maps that name back to a member function.
// Results and errors go out through postToDelegate. Several callbacks first drop the exchange in
// progress with ResetTimerAndResetTempData, so that the delegate hears about an event after the
// old state is gone.
EmvDevice3_CommModeController& commMode() { return EmvDevice3_CommModeController::sharedController(); }

using oldprotocl::idText;
}  // namespace

// The instance has to be owned by a shared_ptr, because the binding code hands weak_from_this() to
// the channel, and that yields an empty pointer for an object no shared_ptr owns. The pointer
// itself sits on the heap and is not deleted, so static destruction at exit cannot pull the
// controller from under a late callback.
std::shared_ptr<C> C::sharedController() {
    // Lives until the process ends; made on first use.
    static auto* instance = new std::shared_ptr<C>(new C());
    return *instance;
}

C::EmvDevice3_ZROldProtocl_MainController() = default;
C::~EmvDevice3_ZROldProtocl_MainController() = default;

// The lambda captures both arguments by value, so the message stays valid even if it runs after
// the caller's string is gone.
void C::postError(int errorType, const std::string& errorMessage) const {
    postToDelegate(Op::onZodeRer0Error_errorMessage_,
                   [errorType, errorMessage](Delegate& d) { d.onZodeRer0Error(errorType, errorMessage); });
}

// Tasks are queued by text, so a key here must match the queued name exactly, trailing colon
// included: onDataReceivedDataCResendByte queues "ZodeRer0DecodeCommandData:" with the colon. A
// renamed method needs its key and its callers kept in step.
const platform::NamedTaskTable<C>& C::namedTasks() {
    static const platform::NamedTaskTable<C> table{
        {"ZodeRer0DecodeCommandData:", &C::ZodeRer0DecodeCommandData},
        {"performSelector_GenerateCommand_ZR0_NewThread", &C::performSelector_GenerateCommand_ZR0_NewThread},
        {"performSelector_GenerateCommand_ZR0_isResend_NewThread",
         &C::performSelector_GenerateCommand_ZR0_isResend_NewThread},
        {"performSelector_GenerateCommand_ZR0", &C::performSelector_GenerateCommand_ZR0},
        {"performSelector_GenerateCommand_ZR0_isResend", &C::performSelector_GenerateCommand_ZR0_isResend},
        {"GenerateAckWithDelay_NewThread", &C::GenerateAckWithDelay_NewThread},
        {"GenerateAckWithDelay", &C::GenerateAckWithDelay},
        {"Timer_StartTimerWithMaxResendCount", &C::Timer_StartTimerWithMaxResendCount},
        {"Timer_CheckAndNotifyTimeout", &C::Timer_CheckAndNotifyTimeout},
        {"Timer_StopTimer", &C::Timer_StopTimer},
        {"performSelector_onReturnDeviceInfo", &C::performSelector_onReturnDeviceInfo},
        {"performSelector_onReturnTransactionResult", &C::performSelector_onReturnTransactionResult},
        {"performSelector_onReturnEncryptDataResult", &C::performSelector_onReturnEncryptDataResult},
        {"performSelector_onRequestVerifyID", &C::performSelector_onRequestVerifyID},
        {"performSelector_onWaitingForCard", &C::performSelector_onWaitingForCard},
        {"triggerCallback_onZodeRer0BTv2Connected", &C::triggerCallback_onZodeRer0BTv2Connected},
        {"triggerCallback_onZodeRer0BTv4Connected", &C::triggerCallback_onZodeRer0BTv4Connected},
        {"triggerCallback_onZodeRer0UsbConnected", &C::triggerCallback_onZodeRer0UsbConnected},
        {"triggerCallback_onZodeRer0RequestConfirmAmount", &C::triggerCallback_onZodeRer0RequestConfirmAmount},
    };
    return table;
}

// ---------------------------------------------------------------- binding

void C::setDelegate(std::weak_ptr<Delegate> delegate) {
    storeDelegate(std::move(delegate));
    // The this-> is needed because the parameter hides the accessor, and the parameter has already
    // been moved from. An empty or expired delegate detaches the controller from the channel and
    // skips the rest.
    if (!this->delegate()) {
        channel()->setDelegate({});
        return;
    }
    // Full initialisation, which may change the communication mode and sets the state to idle,
    // runs only when the audio resources were released. Otherwise only the channel settings are
    // refreshed.
    if (channel()->isReleasedAudioResource()) initAllObject();
    updateDRProjectSettings();
}

// The argument is ignored. The state goes to idle even without a delegate; only the channel
// registration depends on one.
void C::updateControllerDelegateSetting(int) {
    if (delegate()) {
        channel()->setDelegate(weak_from_this());
        channel()->setDRProjectCode(kProjectCode);
    }
    updateControllerState("updateControllerDelegateSetting", EmvDevice3_MainController::kState_Idle);
}

void C::clearCurrDeviceInfoDictionary() { data().clearCurrDeviceInfoDictionary(); }

void C::initAllObject() {
    updateDRProjectSettings();
    auto ch = channel();
    // A connected USB device keeps the mode it has. Otherwise the mode becomes 3 with a BTv4
    // device connected and 2 in every other case.
    if (!ch->isConnectedUsbDevice()) commMode().setCommMode("ZR0 initAllObject", ch->isBTv4DeviceConnected() ? 3 : 2);
    updateControllerState("initAllObject", EmvDevice3_MainController::kState_Idle);
}

void C::updateDRProjectSettings() {
    // Without a delegate the controller does not claim the channel, so a registration made by
    // another owner stays in place.
    if (!delegate()) return;
    auto ch = channel();
    ch->setDelegate(weak_from_this());
    ch->setDRProjectCode(kProjectCode);
    ch->setDetectDeviceChange(true);
}

void C::resetForTesting() {
    storeDelegate({});
    data().resetForTesting();
    // Called for its effect; the returned frames are dropped so that none reaches the next test.
    takeDecodedFrames();
    setResultDecodersEnabledForTesting(true);
}

// ---------------------------------------------------------------- channel events

void C::onDataReceivedDataCResendByte(std::uint8_t cmdID, const Bytes& data, std::uint8_t cResendByte) {
    // With nobody to report to, the frame is dropped before any decoding is queued.
    if (!delegate()) return;
    platform::logDebug("ZR0 received " + idText(cmdID) + ", " + std::to_string(data.size()) + " bytes, status " +
                       idText(cResendByte));
    // Decoding moves to the channel's send-and-decode thread, so this callback returns quickly.
    // The frame travels as a dictionary, with the two bytes widened to int.
    channel()->addToThread(*this, CH3_GenericChannelController::kSendAndDecodeThreadName, "ZodeRer0DecodeCommandData:",
                           Value(Dictionary{{"cCmdID", static_cast<int>(cmdID)},
                                            {"cResendByte", static_cast<int>(cResendByte)},
                                            {"commandPayload", data}}));
}

void C::onAudioStateChange(int) {
    // The reply timer is armed when a command is sent, whatever the link.
}

void C::onDevicePlugged() {
    // Only in audio mode does plugging concern the reader's link, so only then are the exchange,
    // the preset amount and the command history dropped. In other modes a running exchange
    // continues, and the delegate is told either way.
    if (commMode().isAudioMode()) {
        ResetTimerAndResetTempData();
        data().clearPresetAmountData();
        channel()->clearCommandHistory();
    }
    postToDelegate(Op::onZodeRer0DevicePlugged, [](Delegate& d) { d.onZodeRer0DevicePlugged(); });
}

void C::onDeviceUnplugged() {
    // Same rule as for plugging in: an exchange over another link survives the unplug event.
    if (commMode().isAudioMode()) {
        ResetTimerAndResetTempData();
        data().clearPresetAmountData();
        channel()->clearCommandHistory();
    }
    postToDelegate(Op::onZodeRer0DeviceUnplugged, [](Delegate& d) { d.onZodeRer0DeviceUnplugged(); });
}

// Raw Bluetooth classic bytes may hold card data and keys: their length only.
void C::onBTv2RawDataSent(const Bytes& data) {
    platform::logDebug("ZR0 BTv2RawSendData: " + std::to_string(data.size()) + " bytes");
}

void C::onBTv2RawDataReceived(const Bytes& data) {
    platform::logDebug("ZR0 BTv2RawReceivedData: " + std::to_string(data.size()) + " bytes");
}

void C::onEvent(int event) {
    switch (event) {
        case CH3_ChannelEvent_NoAudioDevice:
        case CH3_ChannelEvent_AudioSession3:
        case CH3_ChannelEvent_AudioResourcesReleased:
        case CH3_ChannelEvent_AudioStopped:
            // These events end the exchange silently: no error or callback is posted from here.
            ResetTimerAndResetTempData();
            break;
        case CH3_ChannelEvent_AudioSession1:
        case CH3_ChannelEvent_AudioSession2:
            ResetTimerAndResetTempData();
            // Besides dropping the exchange, these two events set the communication mode to 0.
            commMode().setCommMode("ZR0 onEvent", 0);
            break;
        case CH3_ChannelEvent_AudioInterrupted:
            // The reset comes before the post, so a delegate that reacts by sending a new command
            // does not have its fresh state wiped.
            ResetTimerAndResetTempData();
            postToDelegate(Op::onZodeRer0Interrupted, [](Delegate& d) { d.onZodeRer0Interrupted(); });
            break;
        case CH3_ChannelEvent_AudioSession10:
            ResetTimerAndResetTempData();
            postError(EmvDevice3_GlobalEnum_ErrorType_Unknown, "EmvDevice3_GlobalEnum_ErrorType_Unknown: Err_UKN_4");
            break;
        case CH3_ChannelEvent_FrameCrcError:
            // A frame that fails its CRC ends the exchange, and the delegate gets a communication
            // error.
            ResetTimerAndResetTempData();
            platform::logDebug("ZR0 received frame failed its CRC");
            postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError: CRC");
            break;
        case CH3_ChannelEvent_FrameLengthError:
            // Unlike the CRC case, the timer and temporary data are left alone for length and
            // format errors; only the error is posted.
            platform::logDebug("ZR0 received frame has a bad length");
            postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                      "EmvDevice3_GlobalEnum_ErrorType_CommError: Command format error 1.");
            break;
        case CH3_ChannelEvent_FrameOtherError:
            platform::logDebug("ZR0 received frame is malformed");
            postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                      "EmvDevice3_GlobalEnum_ErrorType_CommError: Command format error 2.");
            break;
        default:
            // 9 (the channel restarts its audio session), 11 (other audio
            // playing) and unknown numbers change nothing here.
            break;
    }
}

}  // namespace trovix
