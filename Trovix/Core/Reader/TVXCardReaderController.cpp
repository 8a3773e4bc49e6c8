/*
 * Holds the process-wide state of the card reader connection: the current reader, the open run and
 * the lists of host handlers. Device information is first turned into a reader model, the
 * connected event then marks that reader as connected and tells the hosts, and a failed connection
 * or a disconnect clears it again. Device events arrive through an event dispatch that is
 * installed as the reader library's delegate, and connection listeners are taken off that same
 * dispatch. The controller has to come from sharedController, because that is where the dispatch
 * used by the other methods is made.
 */
#include "Trovix/Core/Reader/TVXCardReaderController.h"

#include <algorithm>

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Categories/NSStringHelper.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Events/DEROVDeviceOTAEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVReaderConnectionEventDelegate.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

namespace trovix {

namespace {

// Handlers are compared by pointer, not by what they call: adding A, B and then A again leaves A,
// B, so one event calls A once. A null handler is dropped here, which lets the fire methods
// dereference each entry unchecked.
template <class H>
void addOnce(std::vector<H>& list, const H& handler) {
    if (!handler) return;
    if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
}

template <class H>
void removeFrom(std::vector<H>& list, const H& handler) {
    // A handler that is not in the list leaves it unchanged, so unsubscribing twice does no harm.
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

}  // namespace

// Wraps the function in a new shared object whose address is its identity. Wrapping the same
// function twice gives two different handlers, so a host must keep the returned one to unsubscribe
// with it later.
TVXCardReaderConnectedHandler TVXCardReaderController::connectedHandler(
    std::function<void(const std::shared_ptr<TrovixCardReader>&)> f) {
    return std::make_shared<const std::function<void(const std::shared_ptr<TrovixCardReader>&)>>(std::move(f));
}

TVXCardReaderDisconnectedHandler TVXCardReaderController::disconnectedHandler(std::function<void()> f) {
    return std::make_shared<const std::function<void()>>(std::move(f));
}

TVXCardReaderErrorHandler TVXCardReaderController::errorHandler(std::function<void(const Error&)> f) {
    return std::make_shared<const std::function<void(const Error&)>>(std::move(f));
}

TVXCardReaderController::TVXCardReaderController() = default;
TVXCardReaderController::~TVXCardReaderController() = default;

std::shared_ptr<TVXCardReaderController> TVXCardReaderController::sharedController() {
    // The static initialiser runs once, even when several threads make the first call together;
    // the others wait until the whole set-up below is done.
    static const std::shared_ptr<TVXCardReaderController> shared = [] {
        std::shared_ptr<TVXCardReaderController> controller(new TVXCardReaderController());
        // The dispatch must exist before the next line hands it to the reader library as its
        // delegate.
        controller->eventDispatch_ = std::make_shared<DEROVDeviceEventDispatch>();
        controller->getZAZezovaControllerInstance()->setDelegate(controller->eventDispatch_);
        TVXConnectedReaderSource::setSharedInstance(controller);
        controller->initialiseOTAController();
        return controller;
    }();
    return shared;
}

std::shared_ptr<ZAZezovaController> TVXCardReaderController::getZAZezovaControllerInstance() const {
    return ZAZezovaController::sharedController();
}

// Returns the one shared controller to an idle state instead of replacing it, so pointers to it
// held elsewhere stay valid.
void TVXCardReaderController::resetForTesting() {
    connectedReader_.reset();
    openRun_.reset();
    readerLogsEnabled_ = false;
    connected_.clear();
    disconnected_.clear();
    connectionFailed_.clear();
    errors_.clear();
    onConnected_.reset();
    onDisconnected_.reset();
    onConnectionFailed_.reset();
    onError_.reset();
    monitorAudioDeviceConnectionListener_.reset();
    // Takes a copy of the subscriber list, so the removal does not work from the list it is
    // shrinking.
    const auto left = eventDispatch_->getSubscribers();
    eventDispatch_->removeSubscribers(left);
    otaEventDispatch_->setSubscribers({});
    *updateRequestOpen_ = false;
    otaEventDispatch_->setFirmwareUpdateProgress(0);
    getZAZezovaControllerInstance()->setDelegate(eventDispatch_);
    // An audio reader connected through this controller set the facade's
    // audio-detect flag.
    getZAZezovaControllerInstance()->resetForTesting();
}

// ---------------------------------------------------------------- handler lists

void TVXCardReaderController::subscribeOnCardReaderConnected(const TVXCardReaderConnectedHandler& handler) {
    addOnce(connected_, handler);
}
void TVXCardReaderController::subscribeOnCardReaderDisConnected(const TVXCardReaderDisconnectedHandler& handler) {
    addOnce(disconnected_, handler);
}
void TVXCardReaderController::subscribeOnCardReaderConnectionFailed(const TVXCardReaderErrorHandler& handler) {
    addOnce(connectionFailed_, handler);
}
void TVXCardReaderController::subscribeOnCardReaderError(const TVXCardReaderErrorHandler& handler) {
    addOnce(errors_, handler);
}
void TVXCardReaderController::unsubscribeOnCardReaderConnected(const TVXCardReaderConnectedHandler& handler) {
    removeFrom(connected_, handler);
}
void TVXCardReaderController::unsubscribeOnCardReaderDisConnected(const TVXCardReaderDisconnectedHandler& handler) {
    removeFrom(disconnected_, handler);
}
void TVXCardReaderController::unsubscribeOnCardReaderConnectionFailed(const TVXCardReaderErrorHandler& handler) {
    removeFrom(connectionFailed_, handler);
}
void TVXCardReaderController::unsubscribeOnCardReaderError(const TVXCardReaderErrorHandler& handler) {
    removeFrom(errors_, handler);
}

// ---------------------------------------------------------------- events
// Each walks a copy of its list, so a handler may change the lists; the
// change applies to the next event.

void TVXCardReaderController::fireOnCardReaderConnectedEvent(const std::shared_ptr<TrovixCardReader>& reader) {
    // The status is set before the handlers run, so a handler that asks isReaderConnected already
    // gets true for the current reader.
    if (connectedReader_) connectedReader_->setConnectionStatus(TrovixCardReader::kConnectionStatusConnected);
    const auto snapshot = connected_;
    for (const auto& h : snapshot) (*h)(reader);
}

void TVXCardReaderController::fireOnCardReaderConnectionFailedEvent(const Error& error) {
    // Cleared first, so the handlers find no connected reader when they are told of the failure.
    connectedReader_ = nullptr;
    const auto snapshot = connectionFailed_;
    for (const auto& h : snapshot) (*h)(error);
}

void TVXCardReaderController::fireOnCardReaderDisConnected() {
    // Must come before the reader is cleared, since the connection method is read from it. Audio
    // is stopped only for an audio jack reader.
    if (connectedReader_ && connectedReader_->connectionMethod() == TrovixCardReader::kConnectionMethodAudioJack)
        getZAZezovaControllerInstance()->stopAudio();
    connectedReader_ = nullptr;
    // The open run ends first, so that a host handler that starts a new run
    // finds the reader free.
    if (auto run = openRun_.lock()) {
        // The local pointer keeps the run alive through the call below, even if its owner lets go
        // of it meanwhile. With openRun_ already empty, an endReaderRun call made by the run in
        // response changes nothing.
        openRun_.reset();
        run->readerDisconnected();
    } else {
        platform::logDebug("TVXCardReaderController: reader disconnected with no run open");
    }
    // Copied only after the run has ended, so handlers added or removed while it was ending are
    // already taken into account.
    const auto snapshot = disconnected_;
    for (const auto& h : snapshot) (*h)();
}

// Unlike a failed connection, a device error leaves the current reader and the open run as they
// are.
void TVXCardReaderController::fireDeviceErrorEvent(const Error& error) {
    const auto snapshot = errors_;
    for (const auto& h : snapshot) (*h)(error);
}

// ---------------------------------------------------------------- the open run

bool TVXCardReaderController::beginReaderRun(const std::shared_ptr<TVXReaderRun>& run) {
    // Refuses a null run, and a second run while one is open; the caller must check the result
    // before using the reader. The controller holds the run only weakly, so the caller has to keep
    // it alive.
    if (!run || isReaderRunOpen()) return false;
    openRun_ = run;
    return true;
}

// Ends the run only if it is the one now open, so a late call from an earlier run cannot close its
// successor.
void TVXCardReaderController::endReaderRun(const TVXReaderRun* run) {
    if (run && openRun_.lock().get() == run) openRun_.reset();
}

// ---------------------------------------------------------------- reader model

std::shared_ptr<TrovixCardReader> TVXCardReaderController::getCardReaderInstanceWithDeviceInfo(
    const platform::Dictionary& deviceInfo) {
    // The product ID is looked up as reported first, and only when that finds nothing is it
    // decoded and tried again.
    const auto& models = TVXDEROVUtility::models();
    const std::string productID = deviceInfo.textOr("productID");
    auto model = models.find(productID);
    // A reader that reports its product code as hex digit pairs.
    if (model == models.end()) model = models.find(NSStringHelper::hexToString(productID));
    // An unknown model also replaces any earlier reader with null, and the caller gets null back.
    connectedReader_ = model != models.end() ? model->second.readerWithDeviceInfo(deviceInfo) : nullptr;
    // Only USB is set here; for other modes the reader keeps the connection method it was built
    // with.
    if (connectedReader_ && getZAZezovaControllerInstance()->getConnectionMode() == ZAZezovaConnectionMode_USB)
        connectedReader_->setConnectionMethod(TrovixCardReader::kConnectionMethodUSB);
    return connectedReader_;
}

// The connection listeners are removed before the Bluetooth link is dropped, so they are no longer
// subscribed when that disconnect happens. The hosts are told last, once the link has been asked
// to close.
void TVXCardReaderController::refuseUnknownModel() {
    removeUnwantedConnectionListeners();
    if (getZAZezovaControllerInstance()->getConnectionMode() == ZAZezovaConnectionMode_Bluetooth)
        getZAZezovaControllerInstance()->disconnectBT();
    fireOnCardReaderConnectionFailedEvent(TVXErrorHandlerService::noDeviceFoundError());
}

// Having a reader is not enough, because the model is stored before the connected event marks its
// status.
bool TVXCardReaderController::isReaderConnected() const {
    return connectedReader_ && connectedReader_->connectionStatus() == TrovixCardReader::kConnectionStatusConnected;
}

// ---------------------------------------------------------------- listeners on the bus

void TVXCardReaderController::teardown(const std::vector<Listener>& listeners) {
    for (const auto& l : listeners) eventDispatch_->removeSubscriber(l);
}

// Picks listeners by their type at run time, so subscribers of other kinds stay on the dispatch.
// They are collected first and removed in one call after the loop.
void TVXCardReaderController::removeUnwantedConnectionListeners() {
    std::vector<Listener> connection;
    for (const auto& l : eventDispatch_->getSubscribers())
        if (dynamic_cast<const TVXDEROVReaderConnectionEventDelegate*>(l.get())) connection.push_back(l);
    eventDispatch_->removeSubscribers(connection);
}

}  // namespace trovix
