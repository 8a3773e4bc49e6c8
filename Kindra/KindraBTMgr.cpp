/*
 * Finds card readers over Bluetooth and connects to one, reporting both to a delegate. Scanning
 * uses the manager's own central: power-on posts the device-ready notice, whose observer starts
 * the scan, and each find goes to the delegate as a list of names. Connecting goes through the
 * shared TVXCardReaderController instead, by serial number, and its handlers come back here to be
 * passed on as delegate calls or as the disconnect notice. startKindraBTMgr has to come before any
 * scan, since it makes the central.
 */
#include "Kindra/KindraBTMgr.h"

#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Storage/UserDefaults.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"

namespace kindra {

namespace {

using trovix::TVXCardReaderController;

constexpr const char* kCardReaderAvailableKey = "cardReaderAvailable";
constexpr const char* kDisconnectNotice = "com.Ulvane.RDRDisconnect.Notification";
constexpr const char* kDeviceReadyNotice = "com.Ulvane.RDRDeviceReady.Notification";
// Listed in place of a name for a peripheral that gives none, so the list has an entry for each
// reported peripheral.
constexpr const char* kUnnamedReader = "INVALIDSERIAL";
// The 16-bit service UUID 0xFFA0 (BluetoothUUID takes its hex digits alone).
constexpr const char* kReaderService = "FFA0";

std::shared_ptr<TVXCardReaderController> readerController() { return TVXCardReaderController::sharedController(); }

// The main queue as the queue a central delivers on; it lives as long as the
// scheduler, which the central keeps alive through this handle.
std::shared_ptr<platform::TaskQueue> mainQueueHandle() {
    auto scheduler = platform::Scheduler::current();
    // This shared_ptr points at the queue but shares ownership of the scheduler, so letting go of
    // it never deletes the queue by itself.
    return std::shared_ptr<platform::TaskQueue>(scheduler, &scheduler->mainQueue());
}

const char* stateLine(platform::BluetoothCentralState state) {
    using S = platform::BluetoothCentralState;
    switch (state) {
        case S::Unknown: return "central.state is .unknown";
        case S::Resetting: return "central.state is .resetting";
        case S::Unsupported: return "central.state is .unsupported";
        case S::Unauthorized: return "central.state is .unauthorized";
        case S::PoweredOff: return "central.state is .poweredOff";
        case S::PoweredOn: return "central.state is .poweredOn";
    }
    // Reached only by a value outside the enumerators; the caller then writes no line.
    return nullptr;
}

}  // namespace

std::shared_ptr<KindraBTMgr> KindraBTMgr::sharedInstance() {
    // Ownership by a shared_ptr is what makes weak_from_this and shared_from_this work in the
    // methods below.
    static const std::shared_ptr<KindraBTMgr> instance(new KindraBTMgr());
    return instance;
}

// Observers and the central are left to startKindraBTMgr, because weak_from_this is still empty
// while the constructor runs.
KindraBTMgr::KindraBTMgr()
    : notificationCenter_(platform::NotificationCenter::defaultCenter()), deROV_Reader_CBUUID_(kReaderService) {}

KindraBTMgr::~KindraBTMgr() = default;

// ---------------------------------------------------------------- scanning

void KindraBTMgr::startKindraBTMgr() {
    std::weak_ptr<KindraBTMgr> weakSelf = weak_from_this();
    // The observer is registered before the central is made; the other way round, an early
    // power-on report could post the notice with nobody listening.
    deviceReadyObservations_.push_back(
        notificationCenter_.addObserverForName(kDeviceReadyNotice, [weakSelf](const platform::Notification&) {
            if (auto self = weakSelf.lock()) self->handleDeviceReady();
        }));
    centralManager_ = platform::BluetoothCentral::make(weak_from_this(), mainQueueHandle());
}

void KindraBTMgr::scanForReaders() {
    // Without a central, before the start or after a reset, the request is dropped and not
    // remembered.
    if (centralManager_) centralManager_->scanForPeripheralsWithServices({deROV_Reader_CBUUID_}, false);
}

void KindraBTMgr::stopScan() {
    if (centralManager_) centralManager_->stopScan();
}

void KindraBTMgr::handleDeviceReady() {
    if (centralManager_) centralManager_->scanForPeripheralsWithServices({deROV_Reader_CBUUID_}, false);
}

void KindraBTMgr::centralManagerDidUpdateState(platform::BluetoothCentral& central) {
    const auto state = central.state();
    if (const char* line = stateLine(state)) platform::ConsoleOutput::writeLine(line);
    // Only this state leads to a scan, as a central takes scan requests only while it is powered
    // on.
    if (state == platform::BluetoothCentralState::PoweredOn)
        notificationCenter_.postNotificationName(kDeviceReadyNotice, shared_from_this());
}

void KindraBTMgr::centralManagerDidDiscoverPeripheral(platform::BluetoothCentral&,
                                                      const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                                      const platform::Dictionary&, int) {
    if (!peripheral) return;
    // Only the latest peripheral is held; the next one found replaces it.
    holdPeripheralSoiOSWontRelease_ = peripheral;
    // The central reports to the manager already (its delegate is fixed when
    // it is made); the peripheral is told here.
    peripheral->setDelegate(weak_from_this());
    locatedDevices_.push_back(peripheral->name().value_or(kUnnamedReader));
    doHandleFoundDevices();
}

void KindraBTMgr::doHandleFoundDevices() {
    // Hands over the whole list so far, not just the new reader: after "A1" and then a nameless
    // one, the delegate gets {"A1"} and later {"A1", "INVALIDSERIAL"}.
    if (delegate_) delegate_->didLocateReaders(locatedDevices_);
    // From the first find on, a device-ready notice no longer starts a scan. The scan already
    // running goes on until stopScan or a successful connect.
    stopObservingDeviceReady();
}

void KindraBTMgr::stopObservingDeviceReady() {
    for (const auto token : deviceReadyObservations_) notificationCenter_.removeObserver(token);
    // Clearing the tokens lets this run again after each find with nothing left to remove.
    deviceReadyObservations_.clear();
}

void KindraBTMgr::centralManagerDidConnectPeripheral(platform::BluetoothCentral&,
                                                     const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) {
    if (!peripheral) return;
    // Set before the discovery is asked for, because the services come back through the delegate.
    peripheral->setDelegate(weak_from_this());
    peripheral->discoverServices({});
}

void KindraBTMgr::peripheralDidDiscoverServices(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                                const std::optional<platform::BluetoothError>& error) {
    // A failed discovery brings no service list.
    if (!peripheral || error) return;
    // The services are only logged; nothing is stored or connected from here.
    const std::string name = peripheral->name().value_or("");
    for (const auto& service : peripheral->services())
        if (service) platform::ConsoleOutput::writeLine("The UUID for " + name + " is " + service->UUID().UUIDString());
}

// ---------------------------------------------------------------- connecting

bool KindraBTMgr::isBTReaderConnected() const { return readerController()->isReaderConnected(); }

void KindraBTMgr::disconnectBTReader() { readerController()->disconnectReader(); }

void KindraBTMgr::connectBTReader(const std::string& serialNumber) {
    auto controller = readerController();
    // A reader already connected counts as success whatever serialNumber says, and no handler is
    // subscribed on this path.
    if (controller->isReaderConnected()) return doHandleSuccessfulConnect();
    std::weak_ptr<KindraBTMgr> weakSelf = weak_from_this();
    // All handlers are in place before the connect call at the end, so an answer that comes at
    // once is not missed. They hold the manager weakly, so a stored handler does not keep it
    // alive.
    controller->subscribeOnCardReaderConnected(
        TVXCardReaderController::connectedHandler([weakSelf](const std::shared_ptr<trovix::TrovixCardReader>&) {
            if (auto self = weakSelf.lock()) self->doHandleSuccessfulConnect();
        }));
    disconnectObservations_.push_back(
        notificationCenter_.addObserverForName(kDisconnectNotice, [weakSelf](const platform::Notification&) {
            if (auto self = weakSelf.lock()) self->handleReaderDisconnected();
        }));
    controller->subscribeOnCardReaderError(
        TVXCardReaderController::errorHandler([weakSelf](const TVXCardReaderController::Error& error) {
            if (auto self = weakSelf.lock()) self->doHandleCardReaderError(error);
        }));
    controller->subscribeOnCardReaderConnectionFailed(
        TVXCardReaderController::errorHandler([weakSelf](const TVXCardReaderController::Error& error) {
            if (auto self = weakSelf.lock()) self->doHandleCardReaderConnectionFailed(error);
        }));
    subscribeToReaderDisconnect();
    controller->connectToBluetoothReaderWithSerial(serialNumber);
}

void KindraBTMgr::subscribeToReaderDisconnect() {
    std::weak_ptr<KindraBTMgr> weakSelf = weak_from_this();
    // The controller's disconnect is turned into a notice, so that other observers can hear of it
    // as well as this manager.
    readerController()->subscribeOnCardReaderDisConnected(TVXCardReaderController::disconnectedHandler([weakSelf] {
        if (auto self = weakSelf.lock()) self->postDisconnectNotice();
    }));
}

// The reader looked for is connected: the manager's own scan has done its
// work, and left running it would keep the adapter discovering for the life
// of the process.
void KindraBTMgr::doHandleSuccessfulConnect() {
    stopScan();
    readerController()->enableReaderLogs(true);
    // Also reached straight from connectBTReader when a reader is already connected; the delegate
    // is then called before that method returns.
    if (delegate_) delegate_->didConnectReader();
}

void KindraBTMgr::doHandleCardReaderError(const std::shared_ptr<trovix::TVXMeaningfulError>& error) {
    // The delegate is told even when the error is null; the text is then a single space.
    if (delegate_) delegate_->didReceiveReaderError(errorText(error));
}

void KindraBTMgr::doHandleCardReaderConnectionFailed(const std::shared_ptr<trovix::TVXMeaningfulError>& error) {
    if (delegate_) delegate_->didFailReaderConnection(errorText(error));
}

void KindraBTMgr::postDisconnectNotice() {
    // The flag is cleared before the notice goes out, so an observer that reads it on the notice
    // finds it false.
    platform::UserDefaults::standardUserDefaults().setBool(false, kCardReaderAvailableKey);
    notificationCenter_.postNotificationName(kDisconnectNotice, shared_from_this());
}

void KindraBTMgr::handleReaderDisconnected() {
    // Repeats the write for a notice posted by this manager, and makes it for one posted from
    // elsewhere.
    platform::UserDefaults::standardUserDefaults().setBool(false, kCardReaderAvailableKey);
}

void KindraBTMgr::resetForTesting() {
    // The one shared instance outlives a reset, so its state is emptied piece by piece, observers
    // first. Handlers subscribed on the reader controller stay, but with the delegate gone they
    // have nobody to tell.
    stopObservingDeviceReady();
    for (const auto token : disconnectObservations_) notificationCenter_.removeObserver(token);
    disconnectObservations_.clear();
    delegate_.reset();
    centralManager_.reset();
    peripheralManager_.reset();
    holdPeripheralSoiOSWontRelease_.reset();
    locatedDevices_.clear();
}

std::string KindraBTMgr::errorText(const std::shared_ptr<trovix::TVXMeaningfulError>& error) {
    if (!error) return " ";
    // Code 12 in domain "reader" gives "Error: 12 - reader"; without a domain the text ends after
    // the dash and its space.
    return "Error: " + std::to_string(error->code()) + " - " + error->domain().value_or("");
}

}  // namespace kindra
