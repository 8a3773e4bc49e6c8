#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_Discovery.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_PeripheralService.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelEvent.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using DelegateOp = CH3_GenericChannelControllerDelegate::Operation;
using BTv4Op = CH3_BTv4ScanAndConnectionDelegate::Operation;
using BTv2Op = CH3_BTv2ScanAndConnectionDelegate::Operation;

namespace {

constexpr const char* kNotif_SignalStart_AE = "kNotif_SignalStart_AE";
constexpr const char* kNotif_SignalEnd_AE = "kNotif_SignalEnd_AE";

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}
CH3_GenericChannelController::AudioLinkProvider& audioProvider() {
    static CH3_GenericChannelController::AudioLinkProvider provider;
    return provider;
}
// The Bluetooth classic link until a test installs another (or none).
CH3_GenericChannelController::AccessoryLinkProvider& accessoryProvider() {
    static CH3_GenericChannelController::AccessoryLinkProvider provider = []() -> std::shared_ptr<CH3_AccessoryLink> {
        return CH3_BT2_GenericBTv2Controller::sharedInstance();
    };
    return provider;
}

std::atomic<int> gSubDataSizeInBle{CH3_FrameChecks::kDefaultSubDataSizeInBle};
std::atomic<int> gWriteResponseMode{0};

std::string apiCommandID(const Dictionary& dict) { return dict.textOr("apiCommandID"); }

std::string hexOf(const Bytes& data) { return platform::hexFromBytes(data); }

}  // namespace

// ---------------------------------------------------------------- life cycle

std::shared_ptr<CH3_GenericChannelController> CH3_GenericChannelController::sharedController() {
    static const std::shared_ptr<CH3_GenericChannelController> instance = [] {
        std::shared_ptr<CH3_GenericChannelController> controller(new CH3_GenericChannelController());
        controller->start();
        return controller;
    }();
    return instance;
}

CH3_GenericChannelController::CH3_GenericChannelController()
    : timerThread_(platform::Scheduler::current()->makeRunLoopThread(kTimerThreadName)),
      sendAndDecodeThread_(platform::Scheduler::current()->makeRunLoopThread(kSendAndDecodeThreadName)),
      objCommandFormatBuilder_(std::make_shared<CH3_CommandFormatBuilder>()),
      objValidateSignalResult_(std::make_shared<CH3_ValidateSignalResult>()) {}

CH3_GenericChannelController::~CH3_GenericChannelController() {
    for (auto token : notificationTokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void CH3_GenericChannelController::start() { initAllObject(); }

void CH3_GenericChannelController::setAudioLinkProvider(AudioLinkProvider provider) {
    std::lock_guard lock(providerMutex());
    audioProvider() = std::move(provider);
}

void CH3_GenericChannelController::setAccessoryLinkProvider(AccessoryLinkProvider provider) {
    std::lock_guard lock(providerMutex());
    accessoryProvider() = std::move(provider);
}

bool CH3_GenericChannelController::hasAudioLinkProvider() {
    std::lock_guard lock(providerMutex());
    return static_cast<bool>(audioProvider());
}

void CH3_GenericChannelController::attachAudioLink() {
    if (audioLink() || isReleasedAudioResource()) return;
    AudioLinkProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = audioProvider();
    }
    auto link = provider ? provider() : nullptr;
    if (!link) return;
    bool detect = false;
    {
        std::lock_guard lock(mutex_);
        if (objAudioLink_ || isReleasedAudioResource_) return;
        objAudioLink_ = link;
        detect = detectDeviceChange_;
    }
    link->setupAudioSession();
    link->setupAudioVolume(objCommandFormatBuilder()->audioVolume());
    link->setDetectDeviceChange(detect);
    observeAudioLink(*link);
}

const platform::NamedTaskTable<CH3_GenericChannelController>& CH3_GenericChannelController::namedTasks() {
    static const platform::NamedTaskTable<CH3_GenericChannelController> table{
        {"handleAnalyseByteStuffingData_AABB:", &CH3_GenericChannelController::handleAnalyseByteStuffingData_AABB},
        {"handleAnalyseByteStuffingData_C11:", &CH3_GenericChannelController::handleAnalyseByteStuffingData_C11},
        {"performInMainThread_SignalStart", &CH3_GenericChannelController::performInMainThread_SignalStart},
        {"performInMainThread_SignalEnd", &CH3_GenericChannelController::performInMainThread_SignalEnd},
        {"startCH3_GenericChannelController", &CH3_GenericChannelController::startTask},
        {"hideSystemVolumePopupAndSaveCurrentVolume",
         &CH3_GenericChannelController::hideSystemVolumePopupAndSaveCurrentVolume},
        {"showSystemVolumePopupAndRestoreVolume", &CH3_GenericChannelController::showSystemVolumePopupAndRestoreVolume},
        {kTask_AABBCheck, &CH3_GenericChannelController::validateByteStuffingForBT_AABB},
        {kTask_ClearBTData, &CH3_GenericChannelController::clearTempReceivedBTData},
        {"performSelector_sendBTv2Data:", &CH3_GenericChannelController::performSelector_sendBTv2Data},
    };
    return table;
}

void CH3_GenericChannelController::startTask() { startCH3_GenericChannelController(); }

std::shared_ptr<CH3_AudioLink> CH3_GenericChannelController::audioLink() const {
    std::lock_guard lock(mutex_);
    return objAudioLink_;
}

std::shared_ptr<CH3_AccessoryLink> CH3_GenericChannelController::accessoryLink() const {
    AccessoryLinkProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = accessoryProvider();
    }
    return provider ? provider() : nullptr;
}

std::shared_ptr<CH3_BT4_GenericBTv4Controller> CH3_GenericChannelController::bt4() const {
    return CH3_BT4_GenericBTv4Controller::sharedInstance();
}

std::shared_ptr<CH3_CommandFormatBuilder> CH3_GenericChannelController::objCommandFormatBuilder() const {
    std::lock_guard lock(mutex_);
    return objCommandFormatBuilder_;
}

std::shared_ptr<CH3_ValidateSignalResult> CH3_GenericChannelController::objValidateSignalResult() const {
    std::lock_guard lock(mutex_);
    return objValidateSignalResult_;
}

void CH3_GenericChannelController::initAllObject() {
    {
        std::lock_guard lock(mutex_);
        isReleasedAudioResource_ = false;
        isEnableCommandHistory_ = false;
        detectDeviceChange_ = false;
        isStartedAudioPlayerAndRecorder_ = false;
        isSendBT2DataWithoutCommandProtocol_ = false;
        objDRProjectCode_ = 2;
    }
    TriggerCallback_AudioStateChange(CH3_AudioState_Stopped);
    initAndSetupChildController();
}

void CH3_GenericChannelController::initAndSetupChildController() {
    removeObserverForKvoAndNotifCenter();
    AudioLinkProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = audioProvider();
    }
    auto link = provider ? provider() : nullptr;
    auto builder = std::make_shared<CH3_CommandFormatBuilder>();
    {
        std::lock_guard lock(mutex_);
        objCommandFormatBuilder_ = builder;
        objValidateSignalResult_ = std::make_shared<CH3_ValidateSignalResult>();
        commandHistory_.clear();
        receivedAudioData_.clear();
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
        objAudioLink_ = link;
    }
    if (link) {
        link->setupAudioSession();
        link->setupAudioVolume(builder->audioVolume());
    }
    addObserverForKvoAndNotifCenter();
}

void CH3_GenericChannelController::addObserverForKvoAndNotifCenter() {
    std::weak_ptr<CH3_GenericChannelController> weak = weak_from_this();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::NotificationToken> tokens{
        center.addObserverForName(kNotif_SignalStart_AE,
                                  [weak](const platform::Notification&) {
                                      if (auto self = weak.lock()) self->decoderStateChangeHandler_SignalStart();
                                  }),
        center.addObserverForName(kNotif_SignalEnd_AE, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->decoderStateChangeHandler_SignalEnd();
        })};
    {
        std::lock_guard lock(mutex_);
        notificationTokens_.insert(notificationTokens_.end(), tokens.begin(), tokens.end());
    }
    if (auto link = audioLink()) observeAudioLink(*link);
    // The observer reads the validator that told it, also while a rebuild
    // puts a new one in place.
    auto validator = objValidateSignalResult();
    std::weak_ptr<CH3_ValidateSignalResult> weakValidator = validator;
    validator->setObserver([weak, weakValidator] {
        auto self = weak.lock();
        auto told = weakValidator.lock();
        if (self && told) self->takeValidationResult(*told);
    });
}

void CH3_GenericChannelController::observeAudioLink(CH3_AudioLink& link) {
    std::weak_ptr<CH3_GenericChannelController> weak = weak_from_this();
    link.setAudioEventObserver([weak] {
        if (auto self = weak.lock()) self->KvoResultHandler_AudioController();
    });
}

void CH3_GenericChannelController::removeObserverForKvoAndNotifCenter() {
    std::vector<platform::NotificationToken> tokens;
    {
        std::lock_guard lock(mutex_);
        tokens.swap(notificationTokens_);
    }
    for (auto token : tokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (auto link = audioLink()) link->setAudioEventObserver({});
    objValidateSignalResult()->setObserver({});
}

void CH3_GenericChannelController::setDelegate(std::weak_ptr<CH3_GenericChannelControllerDelegate> delegate) {
    bool rebuild = false;
    {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
        rebuild = !delegate.expired() && isReleasedAudioResource_;
    }
    if (rebuild) initAllObject();
}

std::shared_ptr<CH3_GenericChannelControllerDelegate> CH3_GenericChannelController::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void CH3_GenericChannelController::setBTv2ScanAndConnectionDelegate(
    std::weak_ptr<CH3_BTv2ScanAndConnectionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    BTv2ScanAndConnectionDelegate_ = std::move(delegate);
}

void CH3_GenericChannelController::setBTv4ScanAndConnectionDelegate(
    std::weak_ptr<CH3_BTv4ScanAndConnectionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    BTv4ScanAndConnectionDelegate_ = std::move(delegate);
}

void CH3_GenericChannelController::setUsbScanAndConnectionDelegate(
    std::weak_ptr<CH3_UsbScanAndConnectionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    UsbScanAndConnectionDelegate_ = std::move(delegate);
}

void CH3_GenericChannelController::releaseSharedController() {
    if (isReleasedAudioResource()) return;
    releaseAudioResource();
    releaseBTv2Resource();
    releaseBTv4Resource();
}

void CH3_GenericChannelController::releaseAudioResource() {
    stopPowerSignal();
    stopPlayerAndRecorderAndReset();
    {
        std::lock_guard lock(mutex_);
        if (isReleasedAudioResource_) return;
        isReleasedAudioResource_ = true;
    }
    cancelAllCallbackSelector();
    removeObserverForKvoAndNotifCenter();
    std::shared_ptr<CH3_AudioLink> link;
    {
        std::lock_guard lock(mutex_);
        link.swap(objAudioLink_);
        // Fresh, unset objects stand in for the released ones: a released
        // builder frames nothing and a released validator delivers nothing.
        objCommandFormatBuilder_ = std::make_shared<CH3_CommandFormatBuilder>();
        objValidateSignalResult_ = std::make_shared<CH3_ValidateSignalResult>();
        commandHistory_.clear();
        receivedAudioData_.clear();
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
    }
    if (link) {
        link->removeAudioSessionPropertyListener();
        link->deactivateAudioSession();
    }
}

void CH3_GenericChannelController::releaseBTv2Resource() {
    if (auto link = accessoryLink()) {
        link->setDelegate({});
        link->releaseSharedController();
    }
}

void CH3_GenericChannelController::releaseBTv4Resource() {
    bt4()->setDelegate({});
    CH3_BT4_GenericBTv4Controller::releaseSharedController();
}

// ---------------------------------------------------------------- project settings

void CH3_GenericChannelController::setDRProjectCode(int code, const std::optional<Dictionary>& optionDict) {
    auto builder = objCommandFormatBuilder();
    {
        std::lock_guard lock(mutex_);
        objDRProjectCode_ = code;
    }
    builder->setDRProjectCode(code);
    builder->setDefaultSettingByDRProjectCode();
    updateDRProjectSettings(optionDict);
}

void CH3_GenericChannelController::setDRProjectCode(int code) { setDRProjectCode(code, std::nullopt); }

void CH3_GenericChannelController::updateDRProjectSettings() { updateDRProjectSettings(std::nullopt); }

void CH3_GenericChannelController::updateDRProjectSettings(const std::optional<Dictionary>& optionDict) {
    auto builder = objCommandFormatBuilder();
    const int code = objDRProjectCode();
    if (builder->isEnableAudio()) {
        if (auto link = audioLink()) {
            link->setAudioCallbackCode(builder->audioCallbackCode());
            link->setCmdOutputFrequency(builder->outputFrequency());
            link->setupAudioVolume(builder->audioVolume());
            if (code == 1 || code == 2) link->enablePollingVolumeInBackground(true);
            if (code == 1 || code == 2)
                link->setDecodeMethod_EndDetectByLength();
            else
                link->setDecodeMethod_EndDetectBySlience();
            if (code == 4 || code == 7 || code == 13) {
                double rate2 = 4000;
                if (optionDict)
                    if (auto r = optionDict->number("decoderDataRate2")) rate2 = r.value();
                link->SetDataRate(7350, rate2);
            } else if (code == 1 || code == 2) {
                link->SetDataRate(7350, 4000);
            } else {
                link->SetDataRate(builder->inputFrequency());
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        isEnableCommandHistory_ = builder->isEnableCommandHistory();
    }
    if (builder->isEnableBTv2())
        if (auto link = accessoryLink()) {
            link->setDelegate(std::static_pointer_cast<CH3_BT2_GenericBTv2ControllerDelegate>(shared_from_this()));
            link->setObjDRProjectCode(code);
        }
    if (builder->isEnableBTv4()) {
        auto link = bt4();
        link->setDelegate(std::static_pointer_cast<CH3_BT4_GenericBTv4ControllerDelegate>(shared_from_this()));
        link->setBTv4ObjDRProjectCode(code);
    }
}

void CH3_GenericChannelController::setInputFrequency(int bitsPerSecond) {
    objCommandFormatBuilder()->setInputFrequency(bitsPerSecond);
    updateDRProjectSettings();
}

void CH3_GenericChannelController::setOutputFrequency(int bitsPerSecond) {
    objCommandFormatBuilder()->setOutputFrequency(bitsPerSecond);
    updateDRProjectSettings();
}

int CH3_GenericChannelController::getOutputFrequency() const {
    return static_cast<int>(objCommandFormatBuilder()->outputFrequency());
}

void CH3_GenericChannelController::setOutputVolume(double volume) {
    if (auto link = audioLink()) link->setupAudioVolume(volume);
    updateDRProjectSettings();
}

void CH3_GenericChannelController::setAudioOutputFrequency(float bitsPerSecond) {
    if (auto link = audioLink()) link->setCmdOutputFrequency(bitsPerSecond);
}

void CH3_GenericChannelController::setBatchMode(int mode) {
    if (auto link = audioLink()) link->setBatchMode(mode);
}

void CH3_GenericChannelController::enableRestoreVolumeInBackground(bool enable) {
    if (auto link = audioLink()) link->enableRestoreVolumeInBackground(enable);
}

void CH3_GenericChannelController::setSubProtocol(int version) {
    objCommandFormatBuilder()->setSubProtocolVersion(version);
}

void CH3_GenericChannelController::setCmdSetDictForValidation(const Dictionary& dict) {
    objValidateSignalResult()->setCmdSetDict(dict);
}

bool CH3_GenericChannelController::isOldCommandProtocolPrefix(const Bytes& data) const {
    return CH3_ValidateSignalResult::isOldCommandProtocolPrefix(data);
}

// ---------------------------------------------------------------- audio link

bool CH3_GenericChannelController::startCH3_GenericChannelController() {
    updateDRProjectSettings();
    auto link = audioLink();
    // A failed activation is reported by the session object itself.
    if (!link || !link->activateAudioSession()) return false;
    if (isStartedAudioPlayerAndRecorder()) return true;
    link->setupAudioSession();
    link->startPlayerAndRecorder();
    {
        std::lock_guard lock(mutex_);
        isStartedAudioPlayerAndRecorder_ = true;
    }
    TriggerCallback_AudioStateChange(CH3_AudioState_Idle);
    link->setupAudioVolume(objCommandFormatBuilder()->audioVolume());
    addToThread(*this, kSendAndDecodeThreadName, "hideSystemVolumePopupAndSaveCurrentVolume");
    return true;
}

void CH3_GenericChannelController::stopCH3_GenericChannelController() {
    addToThread(*this, kSendAndDecodeThreadName, "showSystemVolumePopupAndRestoreVolume");
    stopPlayerAndRecorderAndReset();
    TriggerCallback_AudioError(CH3_ChannelEvent_AudioStopped);
}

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

void CH3_GenericChannelController::clearChildControllerTempData() {
    cancelAllCallbackSelector();
    objValidateSignalResult()->clearTempResult();
    TriggerCallback_AudioStateChange(CH3_AudioState_Idle);
}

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

void CH3_GenericChannelController::KvoResultHandler_AudioController() {
    auto link = audioLink();
    if (!link) return;
    switch (link->objAudioEventCode()) {
    case 5:
    case 6: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession1); break;
    case 7: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession2); break;
    case 8: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession3); break;
    case 10: TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession10); break;
    case 102: stopPlayerAndRecorderAndReset(); break;
    case 103:
        TriggerCallback_AudioError(CH3_ChannelEvent_AudioInterrupted);
        stopPlayerAndRecorderAndReset();
        break;
    case 202:
        TriggerCallback_AudioError(CH3_ChannelEvent_AudioSession9);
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
    if (objDRProjectCode() == 4) {
        addToThread(*this, kSendAndDecodeThreadName, "performInMainThread_SignalStart");
        return;
    }
    std::weak_ptr<CH3_GenericChannelController> weak = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weak] {
        if (auto self = weak.lock()) self->performInMainThread_SignalStart();
    });
}

void CH3_GenericChannelController::decoderStateChangeHandler_SignalEnd() {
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
        std::lock_guard lock(mutex_);
        receivedFrequency_ = link->getSignalFrequency();
    }
    validateSignalResult(static_cast<int>(answer.size()), answer, false);
}

// ---------------------------------------------------------------- history and debug

platform::Array CH3_GenericChannelController::commandHistory() const {
    std::lock_guard lock(mutex_);
    return commandHistory_;
}

void CH3_GenericChannelController::setCommandHistory(platform::Array history) {
    std::lock_guard lock(mutex_);
    commandHistory_ = std::move(history);
}

void CH3_GenericChannelController::clearCommandHistory() {
    std::lock_guard lock(mutex_);
    commandHistory_.clear();
}

bool CH3_GenericChannelController::isEnableCommandHistory() const {
    std::lock_guard lock(mutex_);
    return isEnableCommandHistory_;
}

void CH3_GenericChannelController::setIsEnableCommandHistory(bool enable) {
    std::lock_guard lock(mutex_);
    isEnableCommandHistory_ = enable;
}

void CH3_GenericChannelController::appendHistory(Dictionary record) {
    std::lock_guard lock(mutex_);
    commandHistory_.push_back(Value(std::move(record)));
    trimHistory();
}

void CH3_GenericChannelController::trimHistory() {
    std::lock_guard lock(mutex_);
    // Past 199 records the list keeps only its newest 100.
    if (commandHistory_.size() > kCommandHistoryLimit)
        commandHistory_.erase(commandHistory_.begin(),
                              commandHistory_.end() - static_cast<std::ptrdiff_t>(kCommandHistoryKept));
}

void CH3_GenericChannelController::clearDebugTexts() {
    {
        std::lock_guard lock(mutex_);
        debugSendHexString_.clear();
    }
    objValidateSignalResult()->setDebug_ReceivedHexString("");
}

void CH3_GenericChannelController::setDebugSendText(std::string text) {
    std::lock_guard lock(mutex_);
    debugSendHexString_ = std::move(text);
}

std::string CH3_GenericChannelController::getDebugHexString_SendByte() const {
    std::lock_guard lock(mutex_);
    return debugSendHexString_;
}

std::string CH3_GenericChannelController::getDebugHexString_ReceivedByte() const {
    return objValidateSignalResult()->Debug_ReceivedHexString();
}

std::string CH3_GenericChannelController::getCH3_GenericChannelControllerVersion() const {
    char text[32];
    std::snprintf(text, sizeof text, "A%dB%dB%d_C%s", 1, 1, 1, "2027");
    return text;
}

std::string CH3_GenericChannelController::getAudioEngineVersion() const {
    auto link = audioLink();
    return link ? link->getAudioEngineVersion() : std::string();
}

std::string CH3_GenericChannelController::getAudioDecoderVersion() const {
    auto link = audioLink();
    return link ? link->getAudioDecoderVersion() : std::string();
}

platform::Array CH3_GenericChannelController::getNoDuplicatedValueArray(const platform::Array& list) {
    platform::Array distinct;
    for (const auto& v : list)
        if (std::find(distinct.begin(), distinct.end(), v) == distinct.end()) distinct.push_back(v);
    return distinct;
}

std::string CH3_GenericChannelController::appendZeroPadding(const std::string& hex) const {
    return CH3_UtilityController::sharedController().appendZeroPadding(hex);
}

std::string CH3_GenericChannelController::appendPKCS7Padding(const std::string& hex) const {
    return CH3_UtilityController::sharedController().appendPKCS7Padding(hex);
}

// ---------------------------------------------------------------- Bluetooth classic forwarding

bool CH3_GenericChannelController::isConnectedBTv2Device() const {
    auto link = accessoryLink();
    return link && link->isConnectedBTv2Device();
}

bool CH3_GenericChannelController::isConnectedBTv2DeviceWithProtocolOfDEROV() const {
    auto link = accessoryLink();
    return link && link->isConnectedBTv2DeviceWithProtocolOfDEROV();
}

void CH3_GenericChannelController::closeBTv2SessionAndReset() {
    if (auto link = accessoryLink()) link->closeBTv2SessionAndReset();
}

void CH3_GenericChannelController::stopScanBTv2() {
    if (auto link = accessoryLink()) link->stopScanBTv2();
}

platform::ObjectRef CH3_GenericChannelController::getConnectedEAAccessory() const {
    auto link = accessoryLink();
    return link ? link->getConnectedEAAccessory() : nullptr;
}

void CH3_GenericChannelController::scanBTv2Device(const std::vector<std::string>& names,
                                                  const std::vector<std::string>& protocols, int pollingTimeout) {
    updateDRProjectSettings();
    if (auto link = accessoryLink()) link->scanBTv2Device(names, protocols, pollingTimeout);
}

void CH3_GenericChannelController::connectBTv2(const Value& accessory) {
    updateDRProjectSettings();
    if (auto link = accessoryLink()) link->connectBTv2Device(accessory);
}

// ---------------------------------------------------------------- Bluetooth LE forwarding

bool CH3_GenericChannelController::isConnectedBTv4Device() const { return bt4()->isConnectedBTv4Device(); }
bool CH3_GenericChannelController::isBTv4DeviceConnected() const { return bt4()->isConnectedBTv4Device(); }
bool CH3_GenericChannelController::isFoundCharacteristic_SendDataWithoutResponse() const {
    return bt4()->isFoundCharacteristic_SendDataWithoutResponse();
}
bool CH3_GenericChannelController::isConnectingPeripheral() const { return bt4()->isConnectingPeripheral(); }
bool CH3_GenericChannelController::isBluetoothEnabled() const { return bt4()->isBluetoothEnabled(); }
bool CH3_GenericChannelController::isBTv4Unsupported() const { return bt4()->isBTv4Unsupported(); }
bool CH3_GenericChannelController::isCBCentralManagerStatePoweredOff() const {
    return bt4()->isCBCentralManagerStatePoweredOff();
}
void CH3_GenericChannelController::stopScanBTv4() { bt4()->stopScanBTv4(); }
void CH3_GenericChannelController::clearFoundPeripherals() { bt4()->clearFoundPeripherals(); }
void CH3_GenericChannelController::readRssiOfConnectedDevice() { bt4()->readRssiOfConnectedDevice(); }
std::shared_ptr<platform::BluetoothPeripheral> CH3_GenericChannelController::getConnectedPeripheral() const {
    return bt4()->getConnectedPeripheral();
}
std::string CH3_GenericChannelController::convertPeripheralUUIDToNSString(
    const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const {
    return bt4()->convertPeripheralUUIDToNSString(peripheral);
}
std::optional<CH3_GenericChannelController::PeripheralList> CH3_GenericChannelController::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    return bt4()->retrievePeripheralsWithUUID(identifier);
}
std::optional<CH3_GenericChannelController::PeripheralList>
CH3_GenericChannelController::retrieveConnectedPeripheralsWithServices(const std::string& serviceUUID) {
    return bt4()->retrieveConnectedPeripheralsWithServices(serviceUUID);
}
void CH3_GenericChannelController::disconnectBT4_CH() { bt4()->disconnectBT4_BT4(); }
int CH3_GenericChannelController::getCBCentralManagerState() const {
    return CH3_BT4_Discovery::sharedInstance()->getCBCentralManagerState();
}

void CH3_GenericChannelController::scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout, int minRSSI,
                                                   float refreshInterval) {
    updateDRProjectSettings();
    bt4()->scanBTv4(names, scanTimeout, minRSSI, refreshInterval);
}

void CH3_GenericChannelController::scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout,
                                                   int minRSSI) {
    scanBTv4Devices(names, scanTimeout, minRSSI, 1.0f);
}

void CH3_GenericChannelController::connectBTv4(const Value& peripheral) { bt4()->connectBTv4(peripheral); }

void CH3_GenericChannelController::connectBTv4(const Value& peripheral, int connectTimeout,
                                               int characteristicNotFoundTimeout) {
    bt4()->connectBTv4(peripheral, connectTimeout, characteristicNotFoundTimeout);
}

void CH3_GenericChannelController::selectWriteWithOrWithoutResponse(bool withResponse) {
    gWriteResponseMode = withResponse ? 1 : 0;
    CH3_BT4_PeripheralService::setWriteResponseMode(withResponse ? 1 : 0);
}

void CH3_GenericChannelController::setDelayForWriteWithoutResponse(double seconds) {
    CH3_BT4_PeripheralService::setWriteWithoutResponseDelayInterval(seconds);
}

void CH3_GenericChannelController::setBleSubDataSize(int size) { gSubDataSizeInBle = size; }
int CH3_GenericChannelController::subDataSizeInBle() { return gSubDataSizeInBle; }
int CH3_GenericChannelController::writeResponseMode() { return gWriteResponseMode; }

// ---------------------------------------------------------------- link events

bool CH3_GenericChannelController::isBTv4LegacyPacketCode() const {
    const int code = objDRProjectCode();
    return code == 11 || code == 12;
}

void CH3_GenericChannelController::relayBTv4(BTv4Op op, bool atOnce,
                                             std::function<void(CH3_BTv4ScanAndConnectionDelegate&)> call) {
    std::weak_ptr<CH3_BTv4ScanAndConnectionDelegate> weak;
    {
        std::lock_guard lock(mutex_);
        weak = BTv4ScanAndConnectionDelegate_;
    }
    auto run = [weak, call = std::move(call), op] {
        auto d = weak.lock();
        if (d && d->answers(op)) call(*d);
    };
    if (atOnce)
        run();
    else
        platform::Scheduler::current()->mainQueue().post(std::move(run));
}

void CH3_GenericChannelController::onBTv4DeviceConnected() {
    {
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
    }
    relayBTv4(BTv4Op::onBTv4DeviceConnected, isBTv4LegacyPacketCode(), [](auto& d) { d.onBTv4DeviceConnected(); });
}

void CH3_GenericChannelController::onBTv4ScanTimeout(const PeripheralList& foundDevices, const std::vector<int>& RSSI) {
    relayBTv4(BTv4Op::onBTv4ScanTimeout, isBTv4LegacyPacketCode(),
              [foundDevices, RSSI](auto& d) { d.onBTv4ScanTimeout(foundDevices, RSSI); });
}

void CH3_GenericChannelController::onBTv4Error(int code, const std::string& errorMessage) {
    relayBTv4(BTv4Op::onBTv4Error, isBTv4LegacyPacketCode(),
              [code, errorMessage](auto& d) { d.onBTv4Error(code, errorMessage); });
}

void CH3_GenericChannelController::onBTv4DeviceDisconnectedWithDict(const std::optional<Dictionary>& dict) {
    {
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
    }
    const int code = objDRProjectCode();
    if (code == 2 || code == 7 || code == 13)
        relayBTv4(BTv4Op::onBTv4DeviceDisconnectedWithDict, true,
                  [dict](auto& d) { d.onBTv4DeviceDisconnectedWithDict(dict); });
}

void CH3_GenericChannelController::onBTv4DeviceDisconnected(const std::string& peripheralUUID) {
    {
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
    }
    if (isBTv4LegacyPacketCode())
        relayBTv4(BTv4Op::onBTv4DeviceDisconnected, true,
                  [id = std::string(peripheralUUID)](auto& d) { d.onBTv4DeviceDisconnected(id); });
}

void CH3_GenericChannelController::onBTv4RawDataReceived(const Bytes& data) {
    relayBTv4(BTv4Op::onBTv4RawDataReceived, true, [&data](auto& d) { d.onBTv4RawDataReceived(data); });
}

void CH3_GenericChannelController::onBTv4WillRestoreState(const Dictionary& dict) {
    relayBTv4(BTv4Op::onBTv4WillRestoreState, true, [&dict](auto& d) { d.onBTv4WillRestoreState(dict); });
}

void CH3_GenericChannelController::onBTv4PeripheralRetrievedByUUID(const PeripheralList& list) {
    relayBTv4(BTv4Op::onBTv4PeripheralRetrievedByUUID, true,
              [&list](auto& d) { d.onBTv4PeripheralRetrievedByUUID(list); });
}

void CH3_GenericChannelController::onBTv4ReceivedRSSI(int rssi) {
    relayBTv4(BTv4Op::onBTv4ReceivedRSSI, true, [rssi](auto& d) { d.onBTv4ReceivedRSSI(rssi); });
}

void CH3_GenericChannelController::onBTv4DeviceListRefreshWithDict(const Dictionary& dict) {
    relayBTv4(BTv4Op::onBTv4DeviceListRefreshWithDict, true,
              [&dict](auto& d) { d.onBTv4DeviceListRefreshWithDict(dict); });
}

void CH3_GenericChannelController::onBTv4DeviceListRefresh(
    const std::shared_ptr<platform::BluetoothPeripheral>& connectedDevice, const PeripheralList& foundDevices,
    const std::vector<int>& RSSI) {
    relayBTv4(BTv4Op::onBTv4DeviceListRefresh, true,
              [&](auto& d) { d.onBTv4DeviceListRefresh(connectedDevice, foundDevices, RSSI); });
}

void CH3_GenericChannelController::onBTv4DidUpdateState(int state) {
    relayBTv4(BTv4Op::onBTv4DidUpdateState, true, [state](auto& d) { d.onBTv4DidUpdateState(state); });
}

void CH3_GenericChannelController::onBTv4DidWriteValue() {
    if (isBTv4LegacyPacketCode()) isWritingValueBlock_ = false;
}

void CH3_GenericChannelController::onBTv2DeviceConnectedAndOpenedSession() {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2DeviceConnected)) d->onBTv2DeviceConnected();
}

void CH3_GenericChannelController::onBTv2ScanTimeout() {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2ScanTimeout)) d->onBTv2ScanTimeout();
}

void CH3_GenericChannelController::onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                                           const std::vector<platform::ObjectRef>& foundDevices) {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2DeviceListRefresh)) d->onBTv2DeviceListRefresh(connectedDevice, foundDevices);
}

void CH3_GenericChannelController::onBTv2DeviceDisconnected() {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2DeviceDisconnected)) d->onBTv2DeviceDisconnected();
}

void CH3_GenericChannelController::onBTv2Error(int code) {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2Error)) d->onBTv2Error(code);
}

void CH3_GenericChannelController::onBTv2RawDataSent(const Bytes& data) {
    auto d = delegate();
    if (d && d->answers(DelegateOp::onBTv2RawDataSent)) d->onBTv2RawDataSent(data);
}

void CH3_GenericChannelController::onBTv2RawDataReceived(const Bytes& data) {
    auto d = delegate();
    if (d && d->answers(DelegateOp::onBTv2RawDataReceived)) d->onBTv2RawDataReceived(data);
}

Dictionary CH3_GenericChannelController::getChannelData_C11(const Dictionary& commandDict) {
    return objCommandFormatBuilder()->getChannelData_C11(commandDict);
}

// ---------------------------------------------------------------- send paths: audio

int CH3_GenericChannelController::waveformLength(std::size_t frameBytes) const {
    auto link = audioLink();
    const double output = objCommandFormatBuilder()->outputFrequency();
    if (!link || !(output > 0)) return 0;
    // Two values per audio frame.
    return 2 * static_cast<int>(std::floor(static_cast<double>(frameBytes) * 8.0 * link->getSampleRate() / output));
}

void CH3_GenericChannelController::GenerateAudioCommand(const Dictionary& commandDict) {
    if (objDRProjectCode() != 13) return;  // nothing at all, not even the debug texts
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateAudioCommand");
    auto builder = objCommandFormatBuilder();
    const Bytes frame = builder->getWholeCommandData_C11(commandDict);
    setDebugSendText(builder->Debug_SendHexString());
    link->GenerateTone_Command(frame, waveformLength(frame.size()),
                               commandDict.boolean("isFSK").valueOr(false) ? 2 : 0);
    if (isEnableCommandHistory()) {
        const Value* resend = commandDict.get("isResend");
        if (commandDict.contains("apiCommandID") && resend)
            appendHistory(
                Dictionary{{"isReceived", false}, {"cCmdID", apiCommandID(commandDict)}, {"isResend", *resend}});
        trimHistory();
    }
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut,
                                                   int commandFormat, const Dictionary* commandDataDict) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateCommand");
    auto builder = objCommandFormatBuilder();
    const int code = objDRProjectCode();
    const Bytes frame =
        (code == 4 || (code == 13 && cmdID == CH3_CommandFormatBuilder::kCmdID_InitP))
            ? builder->getWholeCommandData(cmdID, isResend, dataOut, 1, 1, commandFormat, commandDataDict)
            : builder->getWholeCommandData(cmdID, isResend, dataOut);
    setDebugSendText(builder->Debug_SendHexString());
    link->GenerateTone_Command(frame, waveformLength(frame.size()));
    if (isEnableCommandHistory())
        appendHistory(Dictionary{{"cCmdID", static_cast<int>(cmdID)}, {"isReceived", false}, {"isResend", isResend}});
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::GenerateCommand(std::uint8_t cmdID, bool isResend, const Bytes& dataOut) {
    GenerateCommand(cmdID, isResend, dataOut, 0, nullptr);
}

void CH3_GenericChannelController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                               std::uint8_t cCmdId, bool isResend,
                                                               const Bytes& dataOut) {
    GenerateTone_FreqAndCommand(frequency, freqPlayTimeInSecond, cCmdId, isResend, dataOut, 0);
}

void CH3_GenericChannelController::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                               std::uint8_t cCmdId, bool isResend, const Bytes& dataOut,
                                                               int commandFormat) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateTone_FreqAndCommand");
    auto builder = objCommandFormatBuilder();
    // Under project code 0 (where format 2 would first pad and encrypt the
    // data) the dispatcher frames nothing, so the tone plays alone.
    const Bytes frame = builder->getWholeCommandData(cCmdId, isResend, dataOut, 1, 1, commandFormat, nullptr);
    setDebugSendText(builder->Debug_SendHexString());
    link->GenerateTone_FreqAndCommand(frequency, freqPlayTimeInSecond, frame, waveformLength(frame.size()));
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateTone_Frequency");
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", frequency);
    setDebugSendText(text);
    link->GenerateTone_Frequency(frequency, playTimeInSecond);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::GenerateTone_Frequency(double frequency1, double playTimeInSecond1,
                                                          double frequency2, double playTimeInSecond2) {
    clearDebugTexts();
    if (!isPassedSignalGenerateChecking()) return;
    auto link = audioLink();
    if (!link) return;
    link->startPollingUpdateAudioVolume("GenerateTone_Frequency_Frequency2");
    char text[96];
    std::snprintf(text, sizeof text, "%.0f + %.0f", frequency1, frequency2);
    setDebugSendText(text);
    link->GenerateTone_Frequency(frequency1, playTimeInSecond1, frequency2, playTimeInSecond2);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

// ---------------------------------------------------------------- send paths: Bluetooth classic

void CH3_GenericChannelController::sendBTv2Data(const Dictionary& commandDict) {
    clearDebugTexts();
    Bytes frame;
    if (commandDict.boolean("isSendBT2DataWithoutCommandProtocol").valueOr(false)) {
        {
            std::lock_guard lock(mutex_);
            isSendBT2DataWithoutCommandProtocol_ = true;
        }
        frame = commandDict.bytes("apiCommandData").valueOr({});
        setDebugSendText("🔵Sent >>> " + hexOf(frame));
    } else {
        {
            std::lock_guard lock(mutex_);
            isSendBT2DataWithoutCommandProtocol_ = false;
        }
        if (!isConnectedBTv2Device()) return;  // "BTv2 device has not yet been connected to the App."
        if (objDRProjectCode() != 13) return;  // "Do not yet implemented this part for other DRProjectCode"
        const std::string id = apiCommandID(commandDict);
        auto builder = objCommandFormatBuilder();
        if (id == "55") {
            frame = commandDict.bytes("apiCommandData").valueOr({});
        } else {
            frame = builder->getWholeCommandData_C11(commandDict);
            setDebugSendText(builder->Debug_SendHexString());
            if (id == "50") frame = CH3_FrameChecks::addByteStuffing(frame);
        }
        if (id == "55" || id == "50") setDebugSendText("🔵Sent >>> " + hexOf(frame));
    }
    if (frame.empty()) return;
    int blockSize = -2;  // the link's default of 100
    if (auto size = commandDict.number("BT2ChannelBlockSize"); size && size.value() >= 0)
        blockSize = static_cast<int>(size.value());
    if (auto link = accessoryLink()) link->sendBTv2Data(frame, blockSize);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::sendBTv2Data_OldCmdFormat(const Dictionary& legacyDict) {
    clearDebugTexts();
    if (!isConnectedBTv2Device()) return;
    const auto cmdID = static_cast<std::uint8_t>(legacyDict.unsignedInteger("cCmdID").valueOr(0));
    const bool isResend = legacyDict.boolean("isResend").valueOr(false);
    auto builder = objCommandFormatBuilder();
    Bytes frame = builder->getWholeCommandData(cmdID, isResend, legacyDict.bytes("data").valueOr({}), 0, 0);
    setDebugSendText(builder->Debug_SendHexString());
    const int code = objDRProjectCode();
    if ((code == 7 || code == 13) && cmdID != CH3_CommandFormatBuilder::kCmdID_BTStartUp)
        frame = CH3_FrameChecks::addByteStuffing(frame);
    if (frame.empty()) return;
    float delay = 0.12f;
    if (auto d = legacyDict.number("sendNextBlockDelay"); d && d.value() >= 0) delay = static_cast<float>(d.value());
    sendBTv2DataByBlock(frame, 100, delay);
    if (isEnableCommandHistory())
        appendHistory(Dictionary{{"cCmdID", static_cast<int>(cmdID)},
                                 {"isReceived", false},
                                 {"isResend", isResend},
                                 {"isSentAck", cmdID == CH3_CommandFormatBuilder::kCmdID_Ack}});
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::sendBTv2DataByBlock(const Bytes& data, int blockSize, float sendNextBlockDelay) {
    auto link = accessoryLink();
    if (!link) return;
    const bool vendor = link->isConnectedBTv2DeviceWithProtocolOfDEROV();
    int block = vendor ? blockSize : 100;
    if (block <= 0) block = 100;
    if (data.size() <= static_cast<std::size_t>(block)) {
        link->sendBTv2Data(data, blockSize);
        return;
    }
    // Block k (from 1) goes k x delay after this call, on this thread's queue.
    const double delay = vendor ? static_cast<double>(sendNextBlockDelay) : 0.15;
    auto scheduler = platform::Scheduler::current();
    auto queue = scheduler->currentQueue();
    platform::TaskQueue& target = queue ? *queue : *sendAndDecodeThread_;
    std::size_t k = 1;
    for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(block), ++k) {
        const std::size_t end = std::min(data.size(), at + static_cast<std::size_t>(block));
        target.postNamedAfter(platform::durationFromSeconds(delay * static_cast<double>(k)), *this,
                              "performSelector_sendBTv2Data:",
                              Value(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                          data.begin() + static_cast<std::ptrdiff_t>(end))));
    }
}

void CH3_GenericChannelController::performSelector_sendBTv2Data(const Value& data) {
    const Bytes* bytes = data.ifBytes();
    if (!bytes) return;
    if (auto link = accessoryLink()) link->sendBTv2Data(*bytes, -1);
}

// ---------------------------------------------------------------- send paths: Bluetooth LE

void CH3_GenericChannelController::sendBTv4Data(const Dictionary& commandDict) {
    clearDebugTexts();
    auto link = bt4();
    if (!link->isConnectedBTv4Device()) return;
    if (commandDict.boolean("isSendBT4DataWithoutCommandProtocol").valueOr(false)) {
        // "isSendBT4DataWithoutCommandProtocol == YES": the caller's record as it is.
        link->sendBTv4DataWithDict(commandDict);
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
        return;
    }
    if (objDRProjectCode() != 13) return;  // "Do not yet implemented this part for other DRProjectCode"
    const std::string id = apiCommandID(commandDict);
    auto builder = objCommandFormatBuilder();
    Bytes frame;
    if (id == "55") {
        frame = commandDict.bytes("apiCommandData").valueOr({});
        setDebugSendText("🔵Sent >>> " + hexOf(frame));
    } else {
        frame = builder->getWholeCommandData_C11(commandDict);
        setDebugSendText(builder->Debug_SendHexString());
        if (id == "50") {
            frame = CH3_FrameChecks::addByteStuffing(frame);
            setDebugSendText(builder->Debug_SendHexString() + " (" + hexOf(frame) + ")");
        }
    }
    if (frame.empty()) return;
    Dictionary out;
    out.set("data", frame);
    for (const char* key : {"isWithResponse", "BT4ChannelBlockSize", "writeValueDelay"})
        if (const Value* v = commandDict.get(key)) out.set(key, *v);
    link->sendBTv4DataWithDict(out);
    TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
}

void CH3_GenericChannelController::waitForWriteConfirmation(platform::Duration slice) {
    // This thread's other work and timers keep running while it waits.
    auto scheduler = platform::Scheduler::current();
    auto link = bt4();
    auto done = [this, &link] { return !isWritingValueBlock_ || !link->isConnectedBTv4Device(); };
    while (!done()) scheduler->waitUntil(done, slice);
}

void CH3_GenericChannelController::sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut,
                                                int commandFormat, bool isWithResponse,
                                                const Dictionary* commandDataDict) {
    clearDebugTexts();
    auto link = bt4();
    if (!link->isConnectedBTv4Device()) return;
    auto builder = objCommandFormatBuilder();
    Bytes frame = builder->getWholeCommandData(cmdID, isResend, dataOut, 0, 0, commandFormat, commandDataDict);
    setDebugSendText(builder->Debug_SendHexString());
    const int code = objDRProjectCode();
    if ((code == 7 || code == 13) && cmdID != CH3_CommandFormatBuilder::kCmdID_BTStartUp)
        frame = CH3_FrameChecks::addByteStuffing(frame);

    if (code == 11) {
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
        for (const auto& packet : CH3_FrameChecks::repackageForC08_BLE_Array(frame, subDataSizeInBle())) {
            isWritingValueBlock_ = true;
            link->sendBTv4Data(packet);
            if (writeResponseMode() == 0) waitForWriteConfirmation(platform::durationFromSeconds(0.005));
            if (!link->isConnectedBTv4Device()) break;
        }
    } else if (code == 12) {
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
        // An empty frame is not written, so no confirmation could end the wait.
        if (!frame.empty()) {
            isWritingValueBlock_ = true;
            link->sendBTv4Data(frame);
            waitForWriteConfirmation(platform::durationFromSeconds(0.2));
        }
    } else {
        Dictionary out;
        out.set("data", frame);
        out.set("isWithResponse", isWithResponse);
        if (commandDataDict)
            for (const char* key : {"BT4ChannelBlockSize", "writeValueDelay"})
                if (const Value* v = commandDataDict->get(key)) out.set(key, *v);
        link->sendBTv4DataWithDict(out);
    }
    if (frame.empty()) return;
    if (isEnableCommandHistory())
        appendHistory(Dictionary{{"cCmdID", static_cast<int>(cmdID)}, {"isReceived", false}, {"isResend", isResend}});
    if (code == 11) {
        const bool ackOfInterest =
            (dataOut.size() == 1 && dataOut[0] == 0x01) || (dataOut.size() == 9 && dataOut[0] == 0x07);
        if (cmdID == CH3_CommandFormatBuilder::kCmdID_Ack && link->isConnectedBTv4Device() && ackOfInterest)
            relayBTv4(BTv4Op::onBTv4DidWriteData, true, [](auto& d) { d.onBTv4DidWriteData(); });
    } else if (code != 12) {
        TriggerCallback_AudioStateChange(CH3_AudioState_CommandSent);
    }
}

void CH3_GenericChannelController::sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut) {
    sendBTv4Data(cmdID, isResend, dataOut, 0, true, nullptr);
}

void CH3_GenericChannelController::sendUsbData(const Dictionary&) { clearDebugTexts(); }

void CH3_GenericChannelController::sendUsbData(std::uint8_t, bool, const Bytes&, int, bool, const Dictionary*) {
    clearDebugTexts();
}

}  // namespace trovix
