/*
 * Scans for paired accessories, opens a session to a chosen one and passes its state and bytes to
 * a delegate. A scan runs on two timers on the caller's queue, one polling the accessory list and
 * one checking the time limit. Connecting cancels both, opens the shared session and announces the
 * connection from a third timer. Disconnect notices, session errors and received bytes come back
 * in and are forwarded. One non-recursive mutex guards the state, so methods release it before
 * they call the delegate or another method that locks.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_GenericBTv2Controller.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT2_EADSessionController.h"
#include "Platform/Accessory/AccessoryManager.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>

namespace trovix {

using platform::Accessory;
using platform::Bytes;
using Op = CH3_BT2_GenericBTv2ControllerDelegate::Operation;

namespace {

constexpr auto kPollInterval = std::chrono::seconds(1);
// An error or a disconnect within this time cancels the event, so the delegate is not told of a
// connection that has already failed.
constexpr auto kConnectedEventDelay = std::chrono::milliseconds(200);

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<CH3_BT2_GenericBTv2Controller>& instance() {
    static std::shared_ptr<CH3_BT2_GenericBTv2Controller> shared;
    return shared;
}

std::string lower(std::string text) {
    // Through unsigned char, since std::tolower is undefined for a negative char other than EOF.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// `text` holds `part`, with a non-empty match.
bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// A case-blind substring test: the protocol "Com.Derov.data" matches the name "com.derov". An
// empty name matches nothing.
bool anyProtocolContains(const Accessory& accessory, const std::vector<std::string>& names) {
    for (const auto& protocol : accessory.protocolStrings())
        for (const auto& name : names)
            if (contains(lower(protocol), lower(name))) return true;
    return false;
}

bool listed(const CH3_BT2_GenericBTv2Controller::AccessoryList& list, const std::shared_ptr<Accessory>& a) {
    // Compares pointers, so two objects with equal names still count as different accessories.
    return std::find(list.begin(), list.end(), a) != list.end();
}

std::vector<platform::ObjectRef> objects(const CH3_BT2_GenericBTv2Controller::AccessoryList& list) {
    return {list.begin(), list.end()};
}

}  // namespace

std::shared_ptr<CH3_BT2_GenericBTv2Controller> CH3_BT2_GenericBTv2Controller::sharedInstance() {
    std::lock_guard lock(instanceMutex());
    // Check and creation share one lock, so two callers cannot make two controllers. After
    // releaseSharedController the next call makes a new one.
    if (!instance()) instance().reset(new CH3_BT2_GenericBTv2Controller());
    return instance();
}

CH3_BT2_GenericBTv2Controller::~CH3_BT2_GenericBTv2Controller() {
    // The handlers hold weak references, so a late one finds nothing; removing them keeps dead
    // observers from piling up in the center.
    for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void CH3_BT2_GenericBTv2Controller::releaseSharedController() {
    // Keeps this object alive until the method returns; dropping the shared reference directly
    // could destroy it halfway through.
    std::shared_ptr<CH3_BT2_GenericBTv2Controller> released;
    {
        std::lock_guard lock(instanceMutex());
        // The identity check keeps a controller that was already replaced from dropping its
        // successor.
        if (instance().get() == this) released.swap(instance());
    }
    setDelegate({});
    closeBTv2SessionAndReset();
    // No event of the session may reach a released controller.
    CH3_BT2_EADSessionController::sharedController()->setDelegate({});
}

const std::vector<std::string>& CH3_BT2_GenericBTv2Controller::readerProtocolNames() {
    // Capitals do no harm here, because anyProtocolContains lowers both sides.
    static const std::vector<std::string> names{"com.derov", "bluetooth spp", "com.valencetech.iBT-02.ibridge",
                                                "com.issc.datapath"};
    return names;
}

// ---------------------------------------------------------------- fields

void CH3_BT2_GenericBTv2Controller::setDelegate(std::weak_ptr<CH3_BT2_GenericBTv2ControllerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<CH3_BT2_GenericBTv2ControllerDelegate> CH3_BT2_GenericBTv2Controller::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void CH3_BT2_GenericBTv2Controller::setObjDRProjectCode(int code) {
    std::lock_guard lock(mutex_);
    objDRProjectCode_ = code;
}

int CH3_BT2_GenericBTv2Controller::objDRProjectCode() const {
    std::lock_guard lock(mutex_);
    return objDRProjectCode_;
}

int CH3_BT2_GenericBTv2Controller::pollingScanTimeout() const {
    std::lock_guard lock(mutex_);
    return pollingScanTimeout_;
}

bool CH3_BT2_GenericBTv2Controller::isConnectedBTv2Device() const {
    std::lock_guard lock(mutex_);
    return isConnectedBTv2Device_;
}

bool CH3_BT2_GenericBTv2Controller::isConnectedBTv2DeviceWithProtocolOfDEROV() const {
    std::shared_ptr<Accessory> connected;
    {
        std::lock_guard lock(mutex_);
        connected = connectedBTv2Accessory_;
    }
    // The answer rests on the stored accessory and not on isConnectedBTv2Device_, which
    // connectedEvent sets later.
    return connected && anyProtocolContains(*connected, readerProtocolNames());
}

platform::ObjectRef CH3_BT2_GenericBTv2Controller::getConnectedEAAccessory() const {
    std::lock_guard lock(mutex_);
    return connectedBTv2Accessory_;
}

CH3_BT2_GenericBTv2Controller::AccessoryList CH3_BT2_GenericBTv2Controller::foundBTv2Accessories() const {
    std::lock_guard lock(mutex_);
    return foundBTv2Accessories_;
}

bool CH3_BT2_GenericBTv2Controller::isAccessoryNameValid(const Accessory& accessory) const {
    std::lock_guard lock(mutex_);
    return nameValidLocked(accessory);
}

// The caller must hold mutex_. Kept apart from isAccessoryNameValid so that pollOnce and
// accessoryDidDisconnect can test names inside their own locked blocks without locking twice.
bool CH3_BT2_GenericBTv2Controller::nameValidLocked(const Accessory& accessory) const {
    // No names means no filter, and an empty entry passes every accessory too. Otherwise the entry
    // "ABC" passes an accessory named "abc-12".
    if (targetDeviceNameArray_.empty()) return true;
    const std::string name = lower(accessory.name());
    for (const auto& entry : targetDeviceNameArray_)
        if (entry.empty() || contains(name, lower(entry))) return true;
    return false;
}

std::shared_ptr<platform::TaskQueue> CH3_BT2_GenericBTv2Controller::callerQueue() {
    auto scheduler = platform::Scheduler::current();
    if (auto queue = scheduler->currentQueue()) return queue;
    // A thread of no queue: the main queue stands in for its run loop.
    return std::shared_ptr<platform::TaskQueue>(std::shared_ptr<platform::TaskQueue>{}, &scheduler->mainQueue());
}

// ---------------------------------------------------------------- scan

void CH3_BT2_GenericBTv2Controller::scanBTv2Device(const std::vector<std::string>& names,
                                                   const std::vector<std::string>& protocols, int pollingTimeout) {
    if (isConnectedBTv2Device()) return;  // no scan while connected
    // Has to come before the lock below: it takes mutex_ itself and would deadlock inside it.
    registerNotifications();
    auto queue = callerQueue();
    std::weak_ptr<CH3_BT2_GenericBTv2Controller> weak = weak_from_this();
    std::lock_guard lock(mutex_);
    foundBTv2Accessories_.clear();
    targetDeviceNameArray_ = names;
    targetProtocolStringArray_ = protocols;
    pollingScanTimeout_ = pollingTimeout;
    // A new scan replaces a running one; without these cancels the old timers would go on beside
    // the new ones.
    poll_.cancel();
    scanTimeout_.cancel();
    pollQueue_ = queue;
    // 0 and negative limits both fire at once, but the value is stored as given: checkScanTimeout
    // returns on 0 and the polling goes on, while -5 ends the scan before the first poll.
    scanTimeout_ = queue->postAfter(std::chrono::seconds(std::max(0, pollingTimeout)), [weak] {
        if (auto self = weak.lock()) self->checkScanTimeout();
    });
    poll_ = queue->postAfter(kPollInterval, [weak] {
        if (auto self = weak.lock()) self->pollingScan_BTv2();
    });
}

// The found list, the filters and the notification observers stay; closeBTv2SessionAndReset clears
// those.
void CH3_BT2_GenericBTv2Controller::stopScanBTv2() { stopPolling(); }

void CH3_BT2_GenericBTv2Controller::stopPolling() {
    std::lock_guard lock(mutex_);
    poll_.cancel();
    scanTimeout_.cancel();
}

void CH3_BT2_GenericBTv2Controller::pollingScan_BTv2() {
    try {
        pollOnce();
    } catch (const std::exception& e) {
        // The polling ends here; a pending time-out check still runs.
        platform::logError(std::string("❌Error at ") + "pollingScan_BTv2" + " - exception: " + e.what());
        return;
    }
    std::weak_ptr<CH3_BT2_GenericBTv2Controller> weak = weak_from_this();
    std::lock_guard lock(mutex_);
    if (!pollQueue_) return;
    // Each successful poll books the next, so polls do not overlap however long one takes.
    poll_ = pollQueue_->postAfter(kPollInterval, [weak] {
        if (auto self = weak.lock()) self->pollingScan_BTv2();
    });
}

void CH3_BT2_GenericBTv2Controller::pollOnce() {
    const AccessoryList accessories = platform::AccessoryManager::sharedAccessoryManager()->connectedAccessories();
    // Carries the decision out of the locked block, because reportList takes the lock itself.
    bool report = false;
    {
        std::lock_guard lock(mutex_);
        if (targetProtocolStringArray_.empty()) {
            // Only the first accessory that passes the name test is ever considered.
            for (const auto& a : accessories) {
                if (!a || !nameValidLocked(*a)) continue;
                if (!listed(foundBTv2Accessories_, a)) {
                    foundBTv2Accessories_.push_back(a);
                    report = true;
                }
                // Leaves the loop for an accessory already listed too, so those behind it are not
                // reached in this poll.
                break;
            }
        } else {
            // Here several can be listed: if A and B both match, one poll adds both and reports
            // once, and the next finds them listed and reports nothing.
            for (const auto& a : accessories) {
                if (!a || !nameValidLocked(*a) || listed(foundBTv2Accessories_, a)) continue;
                if (anyProtocolContains(*a, targetProtocolStringArray_)) {
                    foundBTv2Accessories_.push_back(a);
                    report = true;
                }
            }
        }
    }
    if (report) reportList();
}

// Copies the connected accessory, the list and the delegate under one lock so that they belong
// together, then calls unlocked, which lets the delegate call back into the controller.
void CH3_BT2_GenericBTv2Controller::reportList() {
    platform::ObjectRef connected;
    AccessoryList found;
    std::shared_ptr<CH3_BT2_GenericBTv2ControllerDelegate> d;
    {
        std::lock_guard lock(mutex_);
        connected = connectedBTv2Accessory_;
        found = foundBTv2Accessories_;
        d = delegate_.lock();
    }
    if (d && d->answers(Op::onBTv2DeviceListRefresh)) d->onBTv2DeviceListRefresh(connected, objects(found));
}

void CH3_BT2_GenericBTv2Controller::checkScanTimeout() {
    bool foundNone = false;
    {
        std::lock_guard lock(mutex_);
        if (pollingScanTimeout_ == 0) return;  // no time limit
        poll_.cancel();
        scanTimeout_.cancel();
        foundNone = foundBTv2Accessories_.empty();
    }
    if (!foundNone) return;  // a scan that found readers ends silently
    // The reset comes before the report, so a new scan started from within onBTv2ScanTimeout is
    // not wiped afterwards.
    closeBTv2SessionAndReset();
    auto d = delegate();
    if (d && d->answers(Op::onBTv2ScanTimeout)) d->onBTv2ScanTimeout();
}

// ---------------------------------------------------------------- connect

void CH3_BT2_GenericBTv2Controller::connectBTv2Device(const platform::Value& value) {
    // The value carries a generic object; one that is no Accessory ends here with a log entry and
    // no report to the delegate.
    auto accessory = value.objectAs<Accessory>();
    if (!accessory) {
        platform::logError("❌Not class of EAAccessory");
        return;
    }
    const AccessoryList connected = platform::AccessoryManager::sharedAccessoryManager()->connectedAccessories();
    // The accessory may have gone since it was listed, so it is looked up again in the manager's
    // current list. Error 1 also cancels a connected event still pending.
    if (!listed(connected, accessory)) {
        platform::logError("GALog_AccessoryConnectionLost");
        onBTv2Error(1);
        return;
    }
    stopPolling();
    {
        std::weak_ptr<CH3_BT2_GenericBTv2Controller> weak = weak_from_this();
        auto queue = callerQueue();
        std::lock_guard lock(mutex_);
        // The timer is armed before the session opens. If no session can be made, onBTv2Error(0)
        // arrives on this thread during openBTv2Session and cancels it. The lock ends with this
        // block because the calls that follow take mutex_ again.
        connectedEvent_.cancel();
        connectedEvent_ = queue->postAfter(kConnectedEventDelay, [weak] {
            if (auto self = weak.lock()) self->connectedEvent();
        });
    }
    registerNotifications();
    const auto& protocols = accessory->protocolStrings();
    // Of the protocols the accessory lists, the first is used, whichever of them the scan matched.
    openBTv2Session(accessory, protocols.empty() ? std::string() : protocols.front());
    std::lock_guard lock(mutex_);
    connectedBTv2Accessory_ = accessory;
}

void CH3_BT2_GenericBTv2Controller::openBTv2Session(const std::shared_ptr<Accessory>& accessory,
                                                    const std::string& protocolString) {
    auto session = CH3_BT2_EADSessionController::sharedController();
    // Delegate, accessory and protocol go in before openSession, which uses the last two to make
    // the session and the first to report a failure.
    session->setDelegate(std::static_pointer_cast<CH3_BT2_EADSessionControllerDelegate>(shared_from_this()));
    session->setAccessory(accessory);
    session->setProtocolString(protocolString);
    {
        std::lock_guard lock(mutex_);
        accessory_ = accessory;
    }
    session->openSession();
}

void CH3_BT2_GenericBTv2Controller::connectedEvent() {
    std::shared_ptr<CH3_BT2_GenericBTv2ControllerDelegate> d;
    {
        std::lock_guard lock(mutex_);
        // Set here and not in connectBTv2Device, so an event cancelled in time does not mark the
        // link as connected.
        isConnectedBTv2Device_ = true;
        d = delegate_.lock();
    }
    if (d && d->answers(Op::onBTv2DeviceConnectedAndOpenedSession)) d->onBTv2DeviceConnectedAndOpenedSession();
    reportList();
}

// ---------------------------------------------------------------- notifications

void CH3_BT2_GenericBTv2Controller::registerNotifications() {
    // Dropping earlier observers first keeps repeated calls from stacking up, which would handle
    // one disconnect several times.
    unregisterNotifications();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<CH3_BT2_GenericBTv2Controller> weak = weak_from_this();
    // The connect handler is empty because new accessories are picked up by polling; the
    // disconnect handler does the work.
    std::vector<platform::NotificationToken> tokens{
        center.addObserverForName(platform::kAccessoryDidConnectNotification, [](const platform::Notification&) {}),
        center.addObserverForName(platform::kAccessoryDidDisconnectNotification,
                                  [weak](const platform::Notification& n) {
                                      if (auto self = weak.lock()) self->accessoryDidDisconnect(n);
                                  })};
    {
        std::lock_guard lock(mutex_);
        tokens_ = std::move(tokens);
        registered_ = true;
    }
    platform::AccessoryManager::sharedAccessoryManager()->registerForLocalNotifications();
}

void CH3_BT2_GenericBTv2Controller::unregisterNotifications() {
    std::vector<platform::NotificationToken> tokens;
    bool wasRegistered = false;
    {
        std::lock_guard lock(mutex_);
        // Tokens and flag are taken out under the lock, so of two concurrent calls only one
        // removes the observers and unregisters from the manager.
        tokens.swap(tokens_);
        wasRegistered = std::exchange(registered_, false);
    }
    for (auto token : tokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (wasRegistered) platform::AccessoryManager::sharedAccessoryManager()->unregisterForLocalNotifications();
}

void CH3_BT2_GenericBTv2Controller::accessoryDidDisconnect(const platform::Notification& notification) {
    {
        std::lock_guard lock(mutex_);
        // Done before the notice is examined, so it applies whichever accessory has gone.
        connectedEvent_.cancel();
    }
    auto gone = notification.userInfo.object<Accessory>(platform::kAccessoryKey).valueOr(nullptr);
    // A notice without an accessory, or for one that lists no protocols, changes nothing further
    // and is not reported.
    if (!gone || gone->protocolStrings().empty()) return;
    bool wasConnected = false;
    {
        std::lock_guard lock(mutex_);
        // Reads and clears the flag in one step, so a repeated notice does not report the same
        // disconnect twice.
        wasConnected = std::exchange(isConnectedBTv2Device_, false);
        if (wasConnected) connectedBTv2Accessory_.reset();
    }
    if (wasConnected) {
        auto d = delegate();
        if (d && d->answers(Op::onBTv2DeviceDisconnected)) d->onBTv2DeviceDisconnected();
    }
    const AccessoryList accessories = platform::AccessoryManager::sharedAccessoryManager()->connectedAccessories();
    {
        std::lock_guard lock(mutex_);
        // Rebuilt from the accessories still present: the first one that passes the name test,
        // whatever its protocols.
        foundBTv2Accessories_.clear();
        for (const auto& a : accessories)
            if (a && nameValidLocked(*a)) {
                foundBTv2Accessories_.push_back(a);
                break;
            }
    }
    // Sent even when the new list is empty, which tells the delegate that the last accessory has
    // gone.
    reportList();
}

// ---------------------------------------------------------------- close and reset

void CH3_BT2_GenericBTv2Controller::closeBTv2SessionAndReset() {
    stopPolling();
    unregisterNotifications();
    {
        std::lock_guard lock(mutex_);
        targetDeviceNameArray_.clear();
        targetProtocolStringArray_.clear();
        // 1 and not 0, which checkScanTimeout would take as no time limit.
        pollingScanTimeout_ = 1;
    }
    // Runs between the two locked blocks, so mutex_ is free while the streams are being closed.
    CH3_BT2_EADSessionController::sharedController()->closeSession();
    std::lock_guard lock(mutex_);
    accessory_.reset();
    foundBTv2Accessories_.clear();
    isConnectedBTv2Device_ = false;
}

// ---------------------------------------------------------------- bytes

void CH3_BT2_GenericBTv2Controller::sendBTv2Data(const Bytes& data, int maxSendDataBlockSize) {
    // An accessory that does not speak the vendor's protocols gets nothing.
    if (!isConnectedBTv2DeviceWithProtocolOfDEROV()) return;
    CH3_BT2_EADSessionController::sharedController()->writeBTv2Data(data, maxSendDataBlockSize);
}

void CH3_BT2_GenericBTv2Controller::onBTv2RawDataSent(const Bytes&) {}

void CH3_BT2_GenericBTv2Controller::onBTv2RawDataReceived(const Bytes& data) {
    const int code = objDRProjectCode();
    Bytes routed;
    if (isConnectedBTv2DeviceWithProtocolOfDEROV()) {
        // On this branch the bytes pass through unchanged, and only for these two codes; others
        // are logged and dropped.
        if (code != 7 && code != 13) {
            platform::logDebug("*** Not yet implemented ***");
            return;
        }
        routed = data;
    } else {
        // 9 bytes are cut off below, so 10 is the shortest input that leaves something: 10 bytes
        // give 1, and 12 give the 3 at positions 8 to 10. The check also keeps the start of the
        // range ahead of its end.
        if (data.size() < 10) {
            platform::logDebug("ERROR - BTv2 - Invalid command format (9519)");
            return;
        }
        // Code 5 is accepted on this branch only.
        if (code != 7 && code != 13 && code != 5) {
            platform::logDebug("*** Not yet implemented ***");
            return;
        }
        // Without the vendor's protocol the bytes come wrapped: 8 in front, 1 behind.
        routed.assign(data.begin() + 8, data.end() - 1);
    }
    auto d = delegate();
    if (d && d->answers(Op::onBTv2DataReceived)) d->onBTv2DataReceived(routed);
}

void CH3_BT2_GenericBTv2Controller::onBTv2Error(int code) {
    {
        std::lock_guard lock(mutex_);
        // Done for each error code, so a connected event still waiting does not follow an error.
        connectedEvent_.cancel();
        if (code == 0 || code == 1) isConnectedBTv2Device_ = false;  // error 2 keeps the state
    }
    auto d = delegate();
    if (d && d->answers(Op::onBTv2Error)) d->onBTv2Error(code);
}

}  // namespace trovix
