// CH3_GenericChannelController: life cycle (the shared controller, its
// child controllers and observers, the link providers, the delegates and the
// release of each link's resources) and the reader family's settings.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelEvent.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ValidateSignalResult.h"
#include "Platform/Dispatch/Scheduler.h"

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
namespace {

constexpr const char* kNotif_SignalStart_AE = "kNotif_SignalStart_AE";
constexpr const char* kNotif_SignalEnd_AE = "kNotif_SignalEnd_AE";

// One lock guards both provider slots. Callers copy the provider out under it and run the copy
// after letting go, so a provider may itself call the setters.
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

}  // namespace

// ---------------------------------------------------------------- life cycle

std::shared_ptr<CH3_GenericChannelController> CH3_GenericChannelController::sharedController() {
    // start() runs after the constructor because the observers need weak_from_this(), which is
    // empty until a shared_ptr owns the object. Nothing reached from start() may call
    // sharedController(), as this static is still being initialised then.
    static const std::shared_ptr<CH3_GenericChannelController> instance = [] {
        std::shared_ptr<CH3_GenericChannelController> controller(new CH3_GenericChannelController());
        controller->start();
        return controller;
    }();
    return instance;
}

// The builder and validator exist before start() because initAndSetupChildController first
// detaches the observer of the validator in place, which must not be null.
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
    // A quick way out that avoids asking the provider; the test that decides is repeated under the
    // lock below.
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
        // The provider ran without the lock, so another thread may have attached a link or
        // released the audio meanwhile. The link just obtained is then dropped before any session
        // is set up on it.
        if (objAudioLink_ || isReleasedAudioResource_) return;
        objAudioLink_ = link;
        // Taken along so that a detection setting made while no link existed still reaches this
        // one.
        detect = detectDeviceChange_;
    }
    link->setupAudioSession();
    link->setupAudioVolume(objCommandFormatBuilder()->audioVolume());
    link->setDetectDeviceChange(detect);
    observeAudioLink(*link);
}

const platform::NamedTaskTable<CH3_GenericChannelController>& CH3_GenericChannelController::namedTasks() {
    // The keys must match the strings given to addToThread character for character, since a name
    // not found here is refused. Names ending in a colon lead to methods that take the posted
    // value, the others to methods without an argument.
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

// Drops the bool result of the start, which nobody waits for when it runs as a queued task.
void CH3_GenericChannelController::startTask() { startCH3_GenericChannelController(); }

// Hands out a shared pointer, so the link stays alive for the caller even if a release or rebuild
// takes it out of the member right afterwards.
std::shared_ptr<CH3_AudioLink> CH3_GenericChannelController::audioLink() const {
    std::lock_guard lock(mutex_);
    return objAudioLink_;
}

// Nothing is cached here: the provider is asked on every call, so a newly installed one takes
// effect at the next use. The audio link, by contrast, is kept in a member.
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

// Brings the controller back to its starting state, both at first start and when setDelegate
// revives a released one. The project code returns to 2 and the builder is replaced, so a reader
// family chosen earlier has to be set again.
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
    // Must come first: it finds the old link and validator through the members, which are
    // overwritten below, and their observers could no longer be cleared from here.
    removeObserverForKvoAndNotifCenter();
    AudioLinkProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = audioProvider();
    }
    auto link = provider ? provider() : nullptr;
    auto builder = std::make_shared<CH3_CommandFormatBuilder>();
    {
        // Builder, validator, link and receive buffers change in one hold of the lock, so no
        // thread can pair the new objects with bytes collected for the old ones.
        std::lock_guard lock(mutex_);
        objCommandFormatBuilder_ = builder;
        objValidateSignalResult_ = std::make_shared<CH3_ValidateSignalResult>();
        commandHistory_.clear();
        receivedAudioData_.clear();
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
        objAudioLink_ = link;
    }
    // Only the session and the new builder's volume are set here; rates, decode method and
    // callback code reach the link through updateDRProjectSettings.
    if (link) {
        link->setupAudioSession();
        link->setupAudioVolume(builder->audioVolume());
    }
    // Comes last because it attaches to the link and validator that were just put in place.
    addObserverForKvoAndNotifCenter();
}

void CH3_GenericChannelController::addObserverForKvoAndNotifCenter() {
    // The callbacks hold the controller weakly, so a registration does not keep it alive, and an
    // event arriving after its end does nothing.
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
        // The tokens are stored in a separate step so that the notification center is not called
        // with the lock held. removeObserverForKvoAndNotifCenter needs them to undo the
        // registration.
        std::lock_guard lock(mutex_);
        notificationTokens_.insert(notificationTokens_.end(), tokens.begin(), tokens.end());
    }
    if (auto link = audioLink()) observeAudioLink(*link);
    // The observer reads the validator that told it, also while a rebuild
    // puts a new one in place.
    auto validator = objValidateSignalResult();
    // Weak as well, because the validator holds this callback: a strong pointer to itself would
    // keep it alive for good after a rebuild.
    std::weak_ptr<CH3_ValidateSignalResult> weakValidator = validator;
    validator->setObserver([weak, weakValidator] {
        auto self = weak.lock();
        auto told = weakValidator.lock();
        if (self && told) self->takeValidationResult(*told);
    });
}

// Shared by the rebuild and by attachAudioLink, so a link that arrives late reports its events in
// the same way as one present from the start.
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
        // The swap empties the member, so a second call finds no tokens and nothing is removed
        // twice; the removal itself then runs without the lock.
        tokens.swap(notificationTokens_);
    }
    for (auto token : tokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (auto link = audioLink()) link->setAudioEventObserver({});
    objValidateSignalResult()->setObserver({});
}

// Setting a live delegate after a release is what brings the controller back into use: it rebuilds
// everything through initAllObject. Clearing the delegate, or passing one that has already gone,
// does not.
void CH3_GenericChannelController::setDelegate(std::weak_ptr<CH3_GenericChannelControllerDelegate> delegate) {
    bool rebuild = false;
    {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
        rebuild = !delegate.expired() && isReleasedAudioResource_;
    }
    // Done after the lock is released, since the rebuild calls out to providers, links and the
    // notification center.
    if (rebuild) initAllObject();
}

// Gives a strong pointer that keeps the delegate alive during the caller's use, or null when none
// is set or it has gone.
std::shared_ptr<CH3_GenericChannelControllerDelegate> CH3_GenericChannelController::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// Unlike setDelegate, this and the two setters below only store a weak pointer and do not revive a
// released controller.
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
    // The audio flag stands for the controller as a whole, so a repeated call returns here;
    // releaseAudioResource is what sets it.
    if (isReleasedAudioResource()) return;
    releaseAudioResource();
    releaseBTv2Resource();
    releaseBTv4Resource();
}

void CH3_GenericChannelController::releaseAudioResource() {
    // Both stops come before the flag is set and the link is taken away, while there is still a
    // link to stop.
    stopPowerSignal();
    stopPlayerAndRecorderAndReset();
    {
        std::lock_guard lock(mutex_);
        // Test and set happen in one hold of the lock, so of two threads releasing at once only
        // one goes on to the teardown.
        if (isReleasedAudioResource_) return;
        isReleasedAudioResource_ = true;
    }
    cancelAllCallbackSelector();
    // Has to run before the link is swapped out below; audioLink() would then return null and the
    // link would keep its event observer.
    removeObserverForKvoAndNotifCenter();
    std::shared_ptr<CH3_AudioLink> link;
    {
        std::lock_guard lock(mutex_);
        // Moves the link into a local, so no other thread can fetch it from here on and its
        // closing calls below run without the lock.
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
        // The delegate is cleared before the release, so that events from the closing link are no
        // longer directed to this controller.
        link->setDelegate({});
        link->releaseSharedController();
    }
}

void CH3_GenericChannelController::releaseBTv4Resource() {
    // Same order as for Bluetooth classic: first the delegate, then the release.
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

// Passes the builder's settings on to each link the current family enables. It can be repeated at
// any time, and the frequency setters below rely on that to make a changed value take effect.
void CH3_GenericChannelController::updateDRProjectSettings(const std::optional<Dictionary>& optionDict) {
    auto builder = objCommandFormatBuilder();
    const int code = objDRProjectCode();
    if (builder->isEnableAudio()) {
        if (auto link = audioLink()) {
            link->setAudioCallbackCode(builder->audioCallbackCode());
            link->setCmdOutputFrequency(builder->outputFrequency());
            link->setupAudioVolume(builder->audioVolume());
            if (code == 1 || code == 2) link->enablePollingVolumeInBackground(true);
            // Codes 1 and 2 find the end of a signal by its length, the other codes by the silence
            // after it.
            if (code == 1 || code == 2)
                link->setDecodeMethod_EndDetectByLength();
            else
                link->setDecodeMethod_EndDetectBySlience();
            // For these codes the caller may replace the second rate through "decoderDataRate2".
            // The option is not stored: a later call without a dictionary uses 4000 again.
            if (code == 4 || code == 7 || code == 13) {
                double rate2 = 4000;
                if (optionDict)
                    if (auto r = optionDict->number("decoderDataRate2")) rate2 = r.value();
                link->SetDataRate(7350, rate2);
            } else if (code == 1 || code == 2) {
                // Fixed rates: for codes 1 and 2 neither the option nor the builder's input
                // frequency has a say.
                link->SetDataRate(7350, 4000);
            } else {
                // The one branch that uses the builder's input frequency, so setInputFrequency
                // changes the decoder's rate only for codes outside 1, 2, 4, 7 and 13.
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
            // Set again on each update because releaseBTv2Resource clears it. shared_from_this()
            // needs an owning shared_ptr, which sharedController provides.
            link->setDelegate(std::static_pointer_cast<CH3_BT2_GenericBTv2ControllerDelegate>(shared_from_this()));
            link->setObjDRProjectCode(code);
        }
    if (builder->isEnableBTv4()) {
        auto link = bt4();
        link->setDelegate(std::static_pointer_cast<CH3_BT4_GenericBTv4ControllerDelegate>(shared_from_this()));
        link->setBTv4ObjDRProjectCode(code);
    }
}

// The value is kept in the builder and then passed on by the update. Under code 2, for example,
// the link still gets 7350 and 4000, whatever is given here.
void CH3_GenericChannelController::setInputFrequency(int bitsPerSecond) {
    objCommandFormatBuilder()->setInputFrequency(bitsPerSecond);
    updateDRProjectSettings();
}

// Stored in the builder first, since the update reads it from there; without an audio link, or
// with audio disabled, it just stays in the builder.
void CH3_GenericChannelController::setOutputFrequency(int bitsPerSecond) {
    objCommandFormatBuilder()->setOutputFrequency(bitsPerSecond);
    updateDRProjectSettings();
}

int CH3_GenericChannelController::getOutputFrequency() const {
    // Reads the builder, not the link, and the cast cuts off any fraction.
    return static_cast<int>(objCommandFormatBuilder()->outputFrequency());
}

void CH3_GenericChannelController::setOutputVolume(double volume) {
    if (auto link = audioLink()) link->setupAudioVolume(volume);
    updateDRProjectSettings();
}

// Goes to the link alone, without telling the builder, so getOutputFrequency does not show it and
// the next update with audio enabled puts the builder's value back.
void CH3_GenericChannelController::setAudioOutputFrequency(float bitsPerSecond) {
    if (auto link = audioLink()) link->setCmdOutputFrequency(bitsPerSecond);
}

// The mode is not remembered here: without a link the call does nothing, and a link attached later
// is not told of it.
void CH3_GenericChannelController::setBatchMode(int mode) {
    if (auto link = audioLink()) link->setBatchMode(mode);
}

void CH3_GenericChannelController::enableRestoreVolumeInBackground(bool enable) {
    if (auto link = audioLink()) link->enableRestoreVolumeInBackground(enable);
}

// Kept only in the builder in place now; a rebuild or an audio release puts in a new one, and the
// version has to be set again.
void CH3_GenericChannelController::setSubProtocol(int version) {
    objCommandFormatBuilder()->setSubProtocolVersion(version);
}

// Reaches the validator in place at the time of the call, which a rebuild or an audio release
// replaces, as with the builder above.
void CH3_GenericChannelController::setCmdSetDictForValidation(const Dictionary& dict) {
    objValidateSignalResult()->setCmdSetDict(dict);
}

void CH3_GenericChannelController::setCmdSetDictForValidation(std::shared_ptr<const Dictionary> dict) {
    objValidateSignalResult()->setCmdSetDict(std::move(dict));
}

bool CH3_GenericChannelController::isOldCommandProtocolPrefix(const Bytes& data) const {
    return CH3_ValidateSignalResult::isOldCommandProtocolPrefix(data);
}

}  // namespace trovix
