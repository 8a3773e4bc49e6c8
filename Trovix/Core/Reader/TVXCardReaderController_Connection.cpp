// Connecting and disconnecting: each step makes its listeners, attaches one
// handler per awaited callback (the controller held weakly, the step's other
// listeners too, so nothing keeps a listener alive but the bus) and
// subscribes them; the handlers unsubscribe them again.
#include <chrono>

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Events/DEROVDeviceEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVDeviceErrorDelegate.h"
#include "Trovix/Core/Events/TVXDEROVReaderConnectionEventDelegate.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

namespace trovix {

namespace {

using Op = ZAZezovaControllerDelegate::Operation;
using Controller = TVXCardReaderController;
using Weak = std::vector<std::weak_ptr<TVXDEROVEventListener>>;
using Handler = std::function<void(Controller&, TVXDEROVEventListener&, const platform::Array&)>;

// Builds the list the step's handlers capture. A handler lives inside a listener, so capturing the
// shared pointers instead would tie the listeners to each other in a cycle that outlasts their
// removal from the bus.
Weak weakly(std::initializer_list<std::shared_ptr<TVXDEROVEventListener>> listeners) {
    return Weak(listeners.begin(), listeners.end());
}

// Locks what is still alive and passes it to teardown in one call. A listener that is already gone
// is skipped, so a handler may name its whole step without checking which part of it still exists.
void teardownWeak(Controller& c, const Weak& listeners) {
    std::vector<Controller::Listener> strong;
    for (const auto& w : listeners)
        if (auto l = w.lock()) strong.push_back(l);
    c.teardown(strong);
}

// The error type of an onError: delivery (an unsigned number).
unsigned errorTypeOf(const platform::Array& args) {
    // A delivery without arguments, or whose first argument does not convert to an unsigned
    // number, counts as type 0. With arguments (7, text) the result is 7, and the text is not
    // read.
    return args.empty() ? 0u : static_cast<unsigned>(args[0].toUnsigned().value_or(0));
}

}  // namespace

TVXCardReaderController::Error TVXCardReaderController::alreadyConnectedError(bool forAudio) const {
    // Null tells the caller to go on. Passing this check also means that connectedReader_ is set,
    // which the next line relies on.
    if (!isReaderConnected()) return nullptr;
    const auto method = connectedReader_->connectionMethod();
    // The two kinds of connect differ only for a USB reader: an audio connect then gets the
    // Bluetooth error, a Bluetooth connect the audio jack error. An audio jack reader gives the
    // audio jack error in both cases, a Bluetooth reader the Bluetooth error.
    const bool audioLike = forAudio ? method == TrovixCardReader::kConnectionMethodAudioJack
                                    : (method == TrovixCardReader::kConnectionMethodAudioJack ||
                                       method == TrovixCardReader::kConnectionMethodUSB);
    return audioLike ? TVXErrorHandlerService::audiojackCardReaderAlreadyConnectedError()
                     : TVXErrorHandlerService::bluetoothCardReaderAlreadyConnectedError();
}

// ---------------------------------------------------------------- audio jack

void TVXCardReaderController::connectAudioReader() {
    // Checked before anything is touched, so a refused connect leaves the listeners of the
    // connected reader on the bus.
    if (auto error = alreadyConnectedError(true)) return fireDeviceErrorEvent(error);
    // Has to come before startMonitoringAudioConnection, because it would take the new monitor off
    // the bus as well. Listeners left from an earlier attempt would otherwise answer next to the
    // new ones.
    removeUnwantedConnectionListeners();
    auto self = shared_from_this();
    auto errorListener = std::make_shared<TVXDEROVDeviceErrorDelegate>();
    startMonitoringAudioConnection();
    const Weak onlyE = weakly({errorListener});
    errorListener->attachHandler<Controller>(
        Op::onError_errorMessage_, self, [onlyE](Controller& c, TVXDEROVEventListener&, const platform::Array& a) {
            c.fireDeviceErrorEvent(TVXDEROVUtility::errorForDEROVErrorType(errorTypeOf(a)));
            teardownWeak(c, onlyE);
        });
    // Subscribed before startAudio, so that an error raised during the start already finds its
    // listener.
    eventDispatch_->addSubscriber(errorListener);
    auto facade = getZAZezovaControllerInstance();
    facade->setDetectAudioDevicePlugged(true);
    // On true the error listener has nothing left to wait for and goes. The plugged callback is
    // then performed on the monitor itself, not through the bus, so no other listener hears it;
    // the local copy keeps the monitor alive during the call even if the field changes.
    if (facade->startAudio()) {
        teardown({errorListener});
        // Its handler asks for the device information at once.
        if (auto monitor = monitorAudioDeviceConnectionListener_) monitor->perform(Op::onAudioDevicePlugged, {});
    }
    // Otherwise the error listener reports the facade's error when it comes.
}

// Puts a long-lived listener on the bus: unlike the other listeners here, its handlers do not
// unsubscribe it. The same object therefore starts the device information request when a reader is
// plugged in and later reports the unplugging as a disconnection.
void TVXCardReaderController::startMonitoringAudioConnection() {
    auto monitor = std::make_shared<TVXDEROVReaderConnectionEventDelegate>();
    auto self = shared_from_this();
    monitor->attachHandler<Controller>(
        Op::onAudioDevicePlugged, self,
        [](Controller& c, TVXDEROVEventListener&, const platform::Array&) { c.getDeviceInfo(); });
    monitor->attachHandler<Controller>(
        Op::onAudioDeviceUnplugged, self,
        [](Controller& c, TVXDEROVEventListener&, const platform::Array&) { c.fireOnCardReaderDisConnected(); });
    monitor->attachHandler<Controller>(
        Op::onNoAudioDeviceDetected, self, [](Controller& c, TVXDEROVEventListener&, const platform::Array&) {
            c.fireOnCardReaderConnectionFailedEvent(TVXErrorHandlerService::noDeviceFoundError());
        });
    // Kept in a field so that stopMonitoringAudioConnection can find it. The previous monitor is
    // overwritten here and not unsubscribed, so the caller clears the old listeners first.
    monitorAudioDeviceConnectionListener_ = monitor;
    eventDispatch_->addSubscriber(monitor);
}

// The field still points to the monitor afterwards, so a set field does not show that monitoring
// is on.
void TVXCardReaderController::stopMonitoringAudioConnection() {
    if (monitorAudioDeviceConnectionListener_) teardown({monitorAudioDeviceConnectionListener_});
}

// ---------------------------------------------------------------- Bluetooth

void TVXCardReaderController::connectBluetoothReader(TVXBluetoothReaderListHandler listHandler) {
    if (auto error = alreadyConnectedError(false)) return fireDeviceErrorEvent(error);
    scanForReaders(std::nullopt, std::move(listHandler), true);
}

void TVXCardReaderController::connectToBluetoothReaderWithSerial(const std::string& serial) {
    // Comes before the check for an empty serial: with a reader connected, an empty serial gives
    // the already-connected device error, not the validation error.
    if (auto error = alreadyConnectedError(false)) return fireDeviceErrorEvent(error);
    // An empty name filter would match every reader in reach.
    if (serial.empty()) return fireOnCardReaderConnectionFailedEvent(TVXErrorHandlerService::validationFailedError());
    scanForReaders(std::vector<std::string>{serial}, nullptr, false);
}

// Only prepares and posts the scan; listeners and scan start about 5 ms later on the main queue,
// after this call has returned. The first answer ends the step by removing both listeners,
// whichever of them received it.
void TVXCardReaderController::scanForReaders(std::optional<std::vector<std::string>> nameFilter,
                                             TVXBluetoothReaderListHandler listHandler, bool mayAskHost) {
    getZAZezovaControllerInstance()->stopAudio();
    removeUnwantedConnectionListeners();
    // Weak, so that a posted scan does not keep the controller alive; if the controller is gone by
    // then, the task does nothing.
    std::weak_ptr<Controller> weakSelf = shared_from_this();
    platform::Scheduler::current()->mainQueue().postAfter(
        std::chrono::milliseconds(kScanStartDelayMilliseconds),
        [weakSelf, nameFilter = std::move(nameFilter), listHandler = std::move(listHandler), mayAskHost] {
            auto self = weakSelf.lock();
            if (!self) return;
            auto connection = std::make_shared<TVXDEROVReaderConnectionEventDelegate>();
            auto errorListener = std::make_shared<TVXDEROVDeviceErrorDelegate>();
            const Weak both = weakly({connection, errorListener});
            connection->attachHandler<Controller>(
                Op::onBTReturnScanResults_, self,
                [both, listHandler, mayAskHost](Controller& c, TVXDEROVEventListener&, const platform::Array& a) {
                    // Removed before the result is used, because connectToBluetoothReader stops
                    // the scan. A scan-stopped callback reaching the old error listener would
                    // report an interrupted operation while the connect is under way.
                    teardownWeak(c, both);
                    // A missing argument, one that is not an array and an empty array are all
                    // treated as no reader found.
                    const platform::Array* found = a.empty() ? nullptr : a[0].ifArray();
                    if (!found || found->empty()) return c.fireOnCardReaderConnectionFailedEvent(nullptr);
                    // With three readers found and a handler given, the host chooses and this step
                    // is over, with no listener of its own left waiting. With one reader found,
                    // the handler is not called and that reader is connected directly.
                    if (mayAskHost && listHandler && found->size() > 1) return listHandler(*found);
                    c.connectToBluetoothReader(found->front());
                });
            errorListener->attachHandler<Controller>(
                Op::onError_errorMessage_, self,
                [both](Controller& c, TVXDEROVEventListener&, const platform::Array& a) {
                    c.fireDeviceErrorEvent(TVXDEROVUtility::errorForDEROVErrorType(errorTypeOf(a)));
                    teardownWeak(c, both);
                });
            // A scan that times out goes to the device error handlers, whereas a connect that
            // times out goes to the connection-failed handlers.
            errorListener->attachHandler<Controller>(
                Op::onBTScanTimeout, self, [both](Controller& c, TVXDEROVEventListener&, const platform::Array&) {
                    c.fireDeviceErrorEvent(TVXDEROVUtility::errorForCoreErrorType(5));
                    teardownWeak(c, both);
                });
            errorListener->attachHandler<Controller>(
                Op::onBTScanStopped, self, [both](Controller& c, TVXDEROVEventListener&, const platform::Array&) {
                    c.fireOnCardReaderConnectionFailedEvent(TVXErrorHandlerService::operationInterruptedError());
                    teardownWeak(c, both);
                });
            errorListener->attachHandler<Controller>(
                Op::onRequestEnableBluetoothInSettings, self,
                [both](Controller& c, TVXDEROVEventListener&, const platform::Array&) {
                    platform::logError("onRequestEnableBluetoothInSettings");
                    c.fireOnCardReaderConnectionFailedEvent(TVXErrorHandlerService::enablePhonesBluetooth());
                    teardownWeak(c, both);
                });
            self->eventDispatch()->addSubscriber(connection);
            self->eventDispatch()->addSubscriber(errorListener);
            self->getZAZezovaControllerInstance()->startBTScan(nameFilter, kScanTimeoutSeconds);
        });
}

// Second half of a Bluetooth connect, entered from the scan result or by the host with the reader
// it picked. A connected link is not yet a connected reader: the host hears of it only after
// getDeviceInfo has found the model.
void TVXCardReaderController::connectToBluetoothReader(const platform::Value& device) {
    auto self = shared_from_this();
    auto connection = std::make_shared<TVXDEROVReaderConnectionEventDelegate>();
    auto errorListener = std::make_shared<TVXDEROVDeviceErrorDelegate>();
    const Weak both = weakly({connection, errorListener});
    // The disconnect watcher is subscribed before the device information is requested, so a link
    // lost during that request is still noticed.
    connection->attachHandler<Controller>(Op::onBTConnected_, self,
                                          [both](Controller& c, TVXDEROVEventListener&, const platform::Array&) {
                                              c.startListeningToOnBTDisconnectedEvent();
                                              teardownWeak(c, both);
                                              c.getDeviceInfo();
                                          });
    // A reader that never connects: one connection-failed event, and the
    // step's listeners go.
    connection->attachHandler<Controller>(
        Op::onBTConnectTimeout, self, [both](Controller& c, TVXDEROVEventListener&, const platform::Array&) {
            // The listeners go first, so a host handler that starts a new connect from this event
            // does not share the bus with those of the failed one.
            teardownWeak(c, both);
            c.fireOnCardReaderConnectionFailedEvent(TVXErrorHandlerService::timeoutError());
        });
    errorListener->attachHandler<Controller>(
        Op::onError_errorMessage_, self, [both](Controller& c, TVXDEROVEventListener&, const platform::Array& a) {
            c.fireDeviceErrorEvent(TVXDEROVUtility::errorForDEROVErrorType(errorTypeOf(a)));
            teardownWeak(c, Weak{both[1], both[0]});
        });
    eventDispatch_->addSubscriber(connection);
    eventDispatch_->addSubscriber(errorListener);
    auto facade = getZAZezovaControllerInstance();
    // Ends a scan that may still be running. This step's error listener has no handler for a
    // stopped scan, so stopping it here is not reported as a failure.
    facade->stopBTScan();
    facade->connectBT(device);
}

// Subscribes a one-shot watcher for the link just made. It outlives the connect step and reports
// the disconnection both when disconnectReader closes the link and when the link drops by itself.
void TVXCardReaderController::startListeningToOnBTDisconnectedEvent() {
    auto watcher = std::make_shared<TVXDEROVReaderConnectionEventDelegate>();
    const Weak onlyW = weakly({watcher});
    watcher->attachHandler<Controller>(Op::onBTDisconnected, shared_from_this(),
                                       [onlyW](Controller& c, TVXDEROVEventListener&, const platform::Array&) {
                                           c.fireOnCardReaderDisConnected();
                                           teardownWeak(c, onlyW);
                                       });
    eventDispatch_->addSubscriber(watcher);
}

// Common last step of the audio jack and Bluetooth connects. The listener is subscribed before the
// request goes out and removes itself on the first answer.
void TVXCardReaderController::getDeviceInfo() {
    auto info = std::make_shared<TVXDEROVReaderConnectionEventDelegate>();
    const Weak onlyI = weakly({info});
    info->attachHandler<Controller>(Op::onReturnDeviceInfo_, shared_from_this(),
                                    [onlyI](Controller& c, TVXDEROVEventListener&, const platform::Array& a) {
                                        teardownWeak(c, onlyI);
                                        // An answer without a dictionary is looked up as an empty
                                        // record, so it takes the same path as any other record
                                        // and is refused if it names no model.
                                        const platform::Dictionary* d = a.empty() ? nullptr : a[0].ifDictionary();
                                        // The lookup is more than a test: it also stores the
                                        // record it builds as connectedReader, which is what the
                                        // connected event passes on below.
                                        if (!c.getCardReaderInstanceWithDeviceInfo(d ? *d : platform::Dictionary{}))
                                            return c.refuseUnknownModel();
                                        c.fireOnCardReaderConnectedEvent(c.connectedReader());
                                    });
    eventDispatch_->addSubscriber(info);
    getZAZezovaControllerInstance()->getDeviceInfo();
}

// ---------------------------------------------------------------- USB and disconnecting

void TVXCardReaderController::connectUSBReader() { TVXErrorHandlerService::raiseMethodOnlyValidForMacOSException(); }

void TVXCardReaderController::disconnectReader() {
    if (!isReaderConnected()) return fireDeviceErrorEvent(TVXErrorHandlerService::noDeviceFoundError());
    auto facade = getZAZezovaControllerInstance();
    switch (connectedReader_->connectionMethod()) {
        case TrovixCardReader::kConnectionMethodAudioJack:
            facade->stopAudio();
            // The monitor leaves the bus before the disconnected handlers are called, so that a
            // later unplugging does not report the same disconnection a second time.
            stopMonitoringAudioConnection();
            fireOnCardReaderDisConnected();
            removeUnwantedConnectionListeners();
            break;
        case TrovixCardReader::kConnectionMethodBluetooth:
            // The watcher reports the disconnection when the link is down.
            facade->disconnectBT();
            break;
        case TrovixCardReader::kConnectionMethodUSB:
            facade->stopUsb();
            break;
        default:
            break;
    }
}

}  // namespace trovix
