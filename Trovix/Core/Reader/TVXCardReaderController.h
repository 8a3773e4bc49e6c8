// TVXCardReaderController: the one object through which the host app (and the
// reader bridge) connects and disconnects a card reader and hears whether a
// reader is connected. It connects a reader on the audio jack or over
// Bluetooth (a scan that may let the host pick, or a scan for one serial
// number), asks it for its device information, builds the reader record of
// the matching model (TVXDEROVUtility::models) and keeps it as
// `connectedReader`. Four lists of host handlers hear that a reader
// connected, disconnected, failed to connect, or reported a device error;
// results come only through them.
//
// The controller owns the reader event bus, the facade's only delegate. It
// waits for the reader's answers the way every reader-side step does: it
// makes listener objects, attaches handlers (holding the controller weakly)
// and subscribes them to the bus; the handlers unsubscribe them again. There
// is no connection state beyond `connectedReader` and its connection status,
// and no automatic reconnection.
//
// Beyond the plain flow:
// - a connect that times out reports connection-failed (timeout error 11011)
//   and removes its listeners;
// - device information whose product code names no model reports
//   connection-failed (no-device-found error 11002) after removing the
//   connection listeners and closing a Bluetooth link, so the host can
//   connect again; the connected handlers are not called;
// - a scan for an empty serial number (which would match every reader) is
//   refused with connection-failed (validation error 11016), no scan;
// - one run on the reader at a time: a sale's workflow or a bridge read
//   claims the reader (`beginReaderRun`) and gives it back when it ends; a
//   second claim while one is open is refused, and the open run is told
//   when its reader disconnects, before the disconnected handlers run.
//
// The controller also owns the update bus, the reader update controller's
// only delegate, and runs the reader's remote firmware update on it: each
// update request becomes one data record for the update controller and one
// update listener whose handler ends the request with exactly one
// completion call (progress calls before it for a firmware update). The
// operations do not queue: two requests outstanding at once share the bus
// without a request identifier, so an answer reaches both listeners. The
// credential's secrets are passed on, never kept or logged.
//
// The implementation is split by concern:
//   .cpp              set-up, handler lists, events, the reader model
//   _Connection.cpp   connect and disconnect operations and their listeners
//   _Update.cpp       the update controller's binding and update operations
//
// One controller per process (`sharedController`), living until the process
// ends; it installs itself as the SDK's connected-reader source. Main thread
// only: host calls, bus deliveries and host handlers all run there; no lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Trovix/Core/Reader/TVXReaderRun.h"
#include "Trovix/Core/Services/TVXConnectedReaderSource.h"

// The record types only named below, declared as Platform/Records/Value.h
// declares them; callers that read records include that header.
namespace platform {
class Value;
class Dictionary;
using Array = std::vector<Value>;
}  // namespace platform

namespace trovix {

class DEROVDeviceEventDispatch;
class DEROVDeviceOTAEventDispatch;
class TrovixCardReader;
class TVXDEROVEventListener;
class TVXDEROVReaderConnectionEventDelegate;
class TVXMeaningfulError;
class ZAZezovaController;
class TVXDEROVOTACredential;

// Host handlers. A handler object is a shared function: the lists compare
// handlers by identity, so the host unsubscribes the object it subscribed.
using TVXCardReaderConnectedHandler =
    std::shared_ptr<const std::function<void(const std::shared_ptr<TrovixCardReader>& reader)>>;
using TVXCardReaderDisconnectedHandler = std::shared_ptr<const std::function<void()>>;
using TVXCardReaderErrorHandler =
    std::shared_ptr<const std::function<void(const std::shared_ptr<TVXMeaningfulError>& error)>>;
// Gets the readers a scan found (the device objects of the scan result).
using TVXBluetoothReaderListHandler = std::function<void(const platform::Array& readers)>;
// Update completions: a result or an error, never both.
using TVXTargetVersionHandler = std::function<void(const std::optional<platform::Dictionary>& data,
                                                   const std::shared_ptr<TVXMeaningfulError>& error)>;
using TVXTargetVersionListHandler = std::function<void(const std::optional<platform::Array>& list,
                                                       const std::shared_ptr<TVXMeaningfulError>& error)>;
// (finished, error, percent): progress calls (NO, none, p), then one
// (YES, none, 100) or (NO, error, 0).
using TVXFirmwareUpdateHandler =
    std::function<void(bool finished, const std::shared_ptr<TVXMeaningfulError>& error, float progress)>;

class TVXCardReaderController : public TVXConnectedReaderSource,
                                public std::enable_shared_from_this<TVXCardReaderController> {
public:
    using Error = std::shared_ptr<TVXMeaningfulError>;
    using Listener = std::shared_ptr<TVXDEROVEventListener>;

    // Handler objects from plain functions.
    static TVXCardReaderConnectedHandler connectedHandler(
        std::function<void(const std::shared_ptr<TrovixCardReader>&)> f);
    static TVXCardReaderDisconnectedHandler disconnectedHandler(std::function<void()> f);
    static TVXCardReaderErrorHandler errorHandler(std::function<void(const Error&)> f);

    // The one controller, made on first call: a new reader event bus becomes
    // the facade's delegate, and the controller becomes the connected-reader
    // source of card transactions.
    static std::shared_ptr<TVXCardReaderController> sharedController();
    ~TVXCardReaderController() override;

    // ---- Connecting (results only through the handler lists)
    // With a reader connected: device error 11006 (on the audio jack) or
    // 11007 (any other way), nothing else.
    void connectAudioReader();
    // Scans Bluetooth for 60 s. More than one reader found and a list handler
    // given: the handler gets them and the host answers with
    // connectToBluetoothReader; otherwise the first is connected; none:
    // connection-failed without an error. Connected already: 11006 (audio
    // jack or USB) or 11007 (Bluetooth).
    void connectBluetoothReader(TVXBluetoothReaderListHandler listHandler);
    // As connectBluetoothReader with the one name filter `serial`, never
    // asking the host; an empty serial is refused (11016).
    void connectToBluetoothReaderWithSerial(const std::string& serial);
    // Connects that reader (a device object from a scan result).
    void connectToBluetoothReader(const platform::Value& device);
    // A USB reader cannot be connected here: raises
    // MethodOnlyValidForMacOSException.
    [[noreturn]] void connectUSBReader();
    // No reader connected: device error 11002. Audio jack: stopped, the
    // disconnected handlers called at once; Bluetooth: the link asked to
    // close (disconnected when it is down); USB: stopped.
    void disconnectReader();
    // `connectedReader` is set and connected (status 2).
    bool isReaderConnected() const;

    // ---- The reader's one open run
    // Claims the reader for `run`: false, and nothing changed, while another
    // run (or `run` itself) is open. The controller holds the run weakly: a
    // run that is gone frees the reader.
    bool beginReaderRun(const std::shared_ptr<TVXReaderRun>& run);
    // Gives the reader back; a run that does not hold it changes nothing.
    void endReaderRun(const TVXReaderRun* run);
    bool isReaderRunOpen() const { return !openRun_.expired(); }

    // ---- Reader logs
    // Switches the reader update controller's debug output (the SDK's own
    // logging is left as it is) and keeps the flag.
    void enableReaderLogs(bool enabled);
    bool readerLogsEnabled() const { return readerLogsEnabled_; }

    // ---- Reader firmware update
    // Each request with a credential first hands the update controller the
    // credential's service URL (none when it is not a URL with a scheme and
    // a host: the update controller keeps its previous one). A request
    // without a completion handler is refused with one warning line, and
    // nothing reaches the update controller. Without an update controller
    // the handler gets the operation's error at once, on the main queue.
    // Errors: code 0, no domain, source "Get Target Version", "Get Target
    // Version List" or "Firmware Update", message and detail the update
    // controller's message.
    // The set-up of the controller's first access: a new update bus as the
    // update controller's delegate, and the update controller bound to the
    // facade. A later call keeps the bus and binds the update controller
    // installed then.
    void initialiseOTAController();
    // The target firmware version of the connected reader.
    void getTargetVersionWithData(const TVXDEROVOTACredential& credential, TVXTargetVersionHandler completionHandler);
    // The target versions available.
    void getTargetVersionListWithData(const TVXDEROVOTACredential& credential,
                                      TVXTargetVersionListHandler completionHandler);
    // Sets `version` as the target, then runs the remote firmware update; a
    // failed set ends the request and starts no update.
    void updateFirmwareToTargetVersion(const std::string& version, const TVXDEROVOTACredential& credential,
                                       TVXFirmwareUpdateHandler completionHandler);
    // Runs the remote firmware update with a record built already (the
    // service URL set already), adding "forceUpdate" 1 and "firmwareType" 0.
    void startFirmwareUpdate(platform::Dictionary updateData, TVXFirmwareUpdateHandler completionHandler);
    const std::shared_ptr<DEROVDeviceOTAEventDispatch>& otaEventDispatch() const { return otaEventDispatch_; }

    // ---- Host handler lists (a handler is listed once; null is ignored)
    void subscribeOnCardReaderConnected(const TVXCardReaderConnectedHandler& handler);
    void subscribeOnCardReaderDisConnected(const TVXCardReaderDisconnectedHandler& handler);
    void subscribeOnCardReaderConnectionFailed(const TVXCardReaderErrorHandler& handler);
    void subscribeOnCardReaderError(const TVXCardReaderErrorHandler& handler);
    void unsubscribeOnCardReaderConnected(const TVXCardReaderConnectedHandler& handler);
    void unsubscribeOnCardReaderDisConnected(const TVXCardReaderDisconnectedHandler& handler);
    void unsubscribeOnCardReaderConnectionFailed(const TVXCardReaderErrorHandler& handler);
    void unsubscribeOnCardReaderError(const TVXCardReaderErrorHandler& handler);
    const std::vector<TVXCardReaderConnectedHandler>& onCardReaderConnectedListeners() const { return connected_; }
    const std::vector<TVXCardReaderDisconnectedHandler>& onCardReaderDisconnectedListeners() const {
        return disconnected_;
    }
    const std::vector<TVXCardReaderErrorHandler>& onCardReaderConnectionFailedListeners() const {
        return connectionFailed_;
    }
    const std::vector<TVXCardReaderErrorHandler>& onCardReaderErrorListeners() const { return errors_; }

    // One handler each, for the host app's own use; delivery uses the lists.
    const TVXCardReaderConnectedHandler& onCardReaderConnected() const { return onConnected_; }
    void setOnCardReaderConnected(TVXCardReaderConnectedHandler h) { onConnected_ = std::move(h); }
    const TVXCardReaderDisconnectedHandler& onCardReaderDisconnected() const { return onDisconnected_; }
    void setOnCardReaderDisconnected(TVXCardReaderDisconnectedHandler h) { onDisconnected_ = std::move(h); }
    const TVXCardReaderErrorHandler& onCardReaderConnectionFailed() const { return onConnectionFailed_; }
    void setOnCardReaderConnectionFailed(TVXCardReaderErrorHandler h) { onConnectionFailed_ = std::move(h); }
    const TVXCardReaderErrorHandler& onCardReaderError() const { return onError_; }
    void setOnCardReaderError(TVXCardReaderErrorHandler h) { onError_ = std::move(h); }

    // ---- Fields
    std::shared_ptr<TrovixCardReader> connectedReader() override { return connectedReader_; }
    void setConnectedReader(std::shared_ptr<TrovixCardReader> reader) { connectedReader_ = std::move(reader); }
    const std::shared_ptr<DEROVDeviceEventDispatch>& eventDispatch() const { return eventDispatch_; }
    const std::shared_ptr<TVXDEROVReaderConnectionEventDelegate>& monitorAudioDeviceConnectionListener() const {
        return monitorAudioDeviceConnectionListener_;
    }

    // ---- Internal steps (public for the SDK's own callers and tests)
    std::shared_ptr<ZAZezovaController> getZAZezovaControllerInstance() const;
    void startMonitoringAudioConnection();
    void stopMonitoringAudioConnection();
    void startListeningToOnBTDisconnectedEvent();
    void getDeviceInfo();
    // The record of the model the product code names, as connectedReader
    // (none when no model matches); method 3 when the facade is on USB.
    std::shared_ptr<TrovixCardReader> getCardReaderInstanceWithDeviceInfo(const platform::Dictionary& deviceInfo);
    void fireOnCardReaderConnectedEvent(const std::shared_ptr<TrovixCardReader>& reader);
    void fireOnCardReaderConnectionFailedEvent(const Error& error);
    void fireOnCardReaderDisConnected();
    void fireDeviceErrorEvent(const Error& error);
    // Unsubscribes each listener from the reader event bus.
    void teardown(const std::vector<Listener>& listeners);
    // Unsubscribes every connection listener from the bus in one step.
    void removeUnwantedConnectionListeners();
    // For tests that run one after another in one process: no reader
    // connected, no run open, reader logs off, no host handler (lists and
    // single handlers), nothing on the reader event bus or the update bus,
    // the update progress 0, and the bus the facade's delegate again, as
    // when the controller was first made.
    void resetForTesting();

    // ---- Scan parameters
    static constexpr int kScanTimeoutSeconds = 60;
    // Between a scan request and the scan.
    static constexpr int kScanStartDelayMilliseconds = 5;

private:
    TVXCardReaderController();
    // The device error of a connect while a reader is connected, for a
    // Bluetooth connect (`forAudio` false) or an audio one; none when no
    // reader is connected.
    Error alreadyConnectedError(bool forAudio) const;
    // The scan of connectBluetoothReader and connectToBluetoothReaderWithSerial.
    void scanForReaders(std::optional<std::vector<std::string>> nameFilter, TVXBluetoothReaderListHandler listHandler,
                        bool mayAskHost);
    // Device information that names no model: clean up and report.
    void refuseUnknownModel();

    std::shared_ptr<TrovixCardReader> connectedReader_;
    std::shared_ptr<DEROVDeviceEventDispatch> eventDispatch_;
    std::shared_ptr<DEROVDeviceOTAEventDispatch> otaEventDispatch_;
    // Set from an update request's start to its answer: the update controller
    // runs one operation at a time, and its refusal of a second would reach
    // the first request's listener too.
    std::shared_ptr<bool> updateRequestOpen_ = std::make_shared<bool>(false);
    std::vector<TVXCardReaderConnectedHandler> connected_;
    std::vector<TVXCardReaderDisconnectedHandler> disconnected_;
    std::vector<TVXCardReaderErrorHandler> connectionFailed_;
    std::vector<TVXCardReaderErrorHandler> errors_;
    TVXCardReaderConnectedHandler onConnected_;
    TVXCardReaderDisconnectedHandler onDisconnected_;
    TVXCardReaderErrorHandler onConnectionFailed_;
    TVXCardReaderErrorHandler onError_;
    std::shared_ptr<TVXDEROVReaderConnectionEventDelegate> monitorAudioDeviceConnectionListener_;
    bool readerLogsEnabled_ = false;
    std::weak_ptr<TVXReaderRun> openRun_;
};

}  // namespace trovix
