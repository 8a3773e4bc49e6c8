// KindraBTMgr: helps the host app find Bluetooth LE card readers and connect
// one by its serial number.
//
// It runs a Bluetooth LE central of its own (beside the reader channel's),
// only to scan for peripherals that advertise the reader service FFA0 and to
// report their names: `startKindraBTMgr` makes the central; when the adapter
// is powered on the manager posts "com.Ulvane.RDRDeviceReady.Notification"
// (itself as sender) and, observing that notice, starts the scan. Each
// discovery appends the peripheral's name ("INVALIDSERIAL" when it has none)
// to `locatedDevices`, hands the whole list to the delegate and ends the
// device-ready observation, so a later power-on scans again only after
// another `startKindraBTMgr`. The manager never connects what it finds and
// never stops a scan by itself.
//
// The connection is made by the SDK's card-reader controller:
// `connectBTReader` subscribes to the controller's connected, reader-error,
// connection-failed and disconnected lists (and observes
// "com.Ulvane.RDRDisconnect.Notification") and asks it to connect that
// serial number. The controller keeps every subscription for the life of
// the process, so each `connectBTReader` made without a connected reader
// adds one more set and later events are reported once per set. A
// disconnect sets the user default "cardReaderAvailable" to NO, posts the
// disconnect notice (itself as sender) and, through its own observation,
// sets the flag to NO again; the manager never sets it to YES.
//
// Before `startKindraBTMgr` there is no central: `scanForReaders` and
// `stopScan` do nothing. Error texts take an absent error domain, and the
// service lines an absent peripheral name, as the empty text.
//
// One manager per process (`sharedInstance`), living until the process
// ends. Main thread only: its central delivers on the main queue, the
// reader controller calls its subscribers there and the notices are posted
// synchronously; no lock.
#pragma once

#include "Kindra/KindraBTMgrDelegate.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Bluetooth/BluetoothCentralDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Bluetooth/BluetoothPeripheralDelegate.h"
#include "Platform/Bluetooth/BluetoothUUID.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class BluetoothCentral;
}  // namespace platform

namespace trovix {
class TVXMeaningfulError;
}

namespace kindra {

class KindraBTMgr : public platform::Object,
                    public platform::BluetoothCentralDelegate,
                    public platform::BluetoothPeripheralDelegate,
                    public std::enable_shared_from_this<KindraBTMgr> {
public:
    static std::shared_ptr<KindraBTMgr> sharedInstance();
    ~KindraBTMgr() override;
    KindraBTMgr(const KindraBTMgr&) = delete;
    KindraBTMgr& operator=(const KindraBTMgr&) = delete;

    // ---- Fields
    const std::shared_ptr<KindraBTMgrDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<KindraBTMgrDelegate> delegate) { delegate_ = std::move(delegate); }
    // Made by startKindraBTMgr; empty before. Public: the host app may
    // connect a peripheral through it (its services are then listed).
    const std::shared_ptr<platform::BluetoothCentral>& centralManager() const { return centralManager_; }
    // Never set by the library.
    const platform::ObjectRef& peripheralManager() const { return peripheralManager_; }
    // The last discovered peripheral, kept alive here.
    const std::shared_ptr<platform::BluetoothPeripheral>& holdPeripheralSoiOSWontRelease() const {
        return holdPeripheralSoiOSWontRelease_;
    }
    // Names of the discovered peripherals in discovery order; never cleared.
    const std::vector<std::string>& locatedDevices() const { return locatedDevices_; }
    platform::NotificationCenter& notificationCenter() const { return notificationCenter_; }
    // The reader's service, FFA0.
    const platform::BluetoothUUID& deROV_Reader_CBUUID() const { return deROV_Reader_CBUUID_; }

    // ---- Host operations
    // Observes the device-ready notice (from any sender) and makes a new
    // central reporting to the manager on the main queue, replacing any
    // earlier one.
    void startKindraBTMgr();
    // Scans for FFA0 with no options; nothing before startKindraBTMgr.
    void scanForReaders();
    // Nothing before startKindraBTMgr.
    void stopScan();
    // connectBTReader(useSerialNumber:). With a reader connected: reader logs
    // on and didConnectReader at once. Otherwise one more set of
    // subscriptions and the controller's connect for that serial number.
    void connectBTReader(const std::string& serialNumber);
    bool isBTReaderConnected() const;
    void disconnectBTReader();

    // ---- BluetoothCentralDelegate (main queue)
    void centralManagerDidUpdateState(platform::BluetoothCentral& central) override;
    void centralManagerDidDiscoverPeripheral(platform::BluetoothCentral& central,
                                             const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                             const platform::Dictionary& advertisementData, int RSSI) override;
    void centralManagerDidConnectPeripheral(platform::BluetoothCentral& central,
                                            const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) override;
    // ---- BluetoothPeripheralDelegate (main queue)
    void peripheralDidDiscoverServices(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                       const std::optional<platform::BluetoothError>& error) override;

    // ---- Notice handlers
    // Scans for FFA0 without duplicates.
    void handleDeviceReady();
    // "cardReaderAvailable" = NO.
    void handleReaderDisconnected();

    // For tests that run one after another in one process: the manager as
    // made, with no central (and so no hold on the scheduler and Bluetooth
    // backend it was made under), no delegate, nothing located and none of
    // its notice observations. The card-reader controller's subscriptions
    // are the controller's to drop.
    void resetForTesting();

private:
    KindraBTMgr();

    void doHandleFoundDevices();
    void doHandleSuccessfulConnect();
    void doHandleCardReaderError(const std::shared_ptr<trovix::TVXMeaningfulError>& error);
    void doHandleCardReaderConnectionFailed(const std::shared_ptr<trovix::TVXMeaningfulError>& error);
    void subscribeToReaderDisconnect();
    void postDisconnectNotice();
    void stopObservingDeviceReady();
    // "Error: <code> - <domain>", or " " without a record.
    static std::string errorText(const std::shared_ptr<trovix::TVXMeaningfulError>& error);

    std::shared_ptr<KindraBTMgrDelegate> delegate_;
    std::shared_ptr<platform::BluetoothCentral> centralManager_;
    platform::ObjectRef peripheralManager_;
    std::shared_ptr<platform::BluetoothPeripheral> holdPeripheralSoiOSWontRelease_;
    std::vector<std::string> locatedDevices_;
    platform::NotificationCenter& notificationCenter_;
    const platform::BluetoothUUID deROV_Reader_CBUUID_;
    // One per startKindraBTMgr since the last discovery.
    std::vector<platform::NotificationToken> deviceReadyObservations_;
    // One per connectBTReader made without a connected reader; kept only so
    // that resetForTesting can end them.
    std::vector<platform::NotificationToken> disconnectObservations_;
};

}  // namespace kindra
