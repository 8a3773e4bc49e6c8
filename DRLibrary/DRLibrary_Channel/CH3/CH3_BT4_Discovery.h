// CH3_BT4_Discovery: the process-wide owner of the Bluetooth LE central and
// its serial queue "com.CH3_BT4_Discovery.centralManager". It scans for
// readers advertising "FFA0", filters advertisements by service and name,
// keeps the ordered found list with a parallel list of signal strengths (and
// marks readers not heard recently with 126, dropping them after 15 s while
// the app is in the foreground), makes the connection attempt with its timer,
// keeps one CH3_BT4_PeripheralService per connected reader, and follows the
// adapter state. It reports to its discovery delegate and, per connection,
// to its peripheral delegate (both the link controller).
//
// Reader input is accepted only from the peripheral the app asked to
// connect: a connection the system reports for any other peripheral (an
// attempt cancelled too late) is cancelled and never becomes a reader
// service, and its events are not passed on.
//
// Its central follows the Bluetooth backend: when the host app installs
// another one (BluetoothCentral::setFactory), the next scan, connection,
// retrieval or state query finds a central of the new backend, unless a
// reader is connected on the old one.
//
// Singleton (`sharedInstance`), made on first use, never destroyed. Central
// and peripheral events arrive on the central's queue; the controller calls
// in from the channel controller's threads. One lock guards the fields; it
// is held only over them and over the plain accessors of the objects they
// keep (a peripheral's state, name, identifier and delegate, a reader
// service's fields). Every other call (delegates, the central's and a
// peripheral's operations, posts to the main queue, the making of a central)
// is collected under the lock and made, in the order collected, once it is
// released, so a delegate may call back into the link from any thread. Its
// timers (connection, signal-strength refresh) are started, stopped and
// fired on the main queue; each request is numbered when made and one older
// than the request last carried out is dropped, so the last request made
// wins whatever order the posts arrive in.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_DiscoveryDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_PeripheralService.h"
#include "DRLibrary/DRLibrary_Channel/CH3/PeripheralDelegate.h"
#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CH3_BT4_Discovery : public platform::BluetoothCentralDelegate,
                          public platform::BluetoothPeripheralDelegate,
                          public std::enable_shared_from_this<CH3_BT4_Discovery> {
public:
    using PeripheralList = std::vector<std::shared_ptr<platform::BluetoothPeripheral>>;

    static constexpr const char* kCentralQueueName = "com.CH3_BT4_Discovery.centralManager";
    // The link's marker for a reader not heard recently.
    static constexpr int kRSSI_NotHeardRecently = 126;

    static std::shared_ptr<CH3_BT4_Discovery> sharedInstance();
    CH3_BT4_Discovery(const CH3_BT4_Discovery&) = delete;
    CH3_BT4_Discovery& operator=(const CH3_BT4_Discovery&) = delete;

    // ---- Fields
    std::vector<std::string> targetDeviceNameArray() const;
    void setTargetDeviceNameArray(std::vector<std::string> names);
    int objDRProjectCode() const;
    void setObjDRProjectCode(int code);
    float rssiRefreshInterval() const;
    void setRssiRefreshInterval(float seconds);
    void setDiscoveryDelegate(std::weak_ptr<CH3_BT4_DiscoveryDelegate> delegate);
    std::shared_ptr<CH3_BT4_DiscoveryDelegate> discoveryDelegate() const;
    void setPeripheralDelegate(std::weak_ptr<PeripheralDelegate> delegate);
    std::shared_ptr<PeripheralDelegate> peripheralDelegate() const;
    std::shared_ptr<platform::BluetoothPeripheral> peripheralTryingToConnect() const;
    bool isSuccessConnected() const;
    int objConnectTimeout() const;
    void setObjConnectTimeout(int seconds);
    int minRSSI() const;
    void setMinRSSI(int dBm);
    bool isAllowTriggerDeviceListRefreshWhenRssiUpdated() const;
    PeripheralList foundPeripherals() const;
    std::vector<int> foundRSSIs() const;
    std::vector<std::shared_ptr<CH3_BT4_PeripheralService>> connectedServices() const;
    PeripheralList connectedPeripherals() const;

    // ---- Operations (the link controller)
    // The argument is not used: the scan is always for "FFA0".
    void startScanningForUUIDString(const std::string& uuidString);
    void stopScanning();
    void connectPeripheral(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, int connectTimeout);
    void disconnectPeripheral(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral);
    void disconnectTryingPeripheral();
    void clearFoundPeripherals();
    // Empties the found lists, resets every connected service (it drops its
    // peripheral) and forgets them.
    void clearDevices();
    // The peripherals the system knows under this identifier, or none.
    std::optional<PeripheralList> retrievePeripheralsWithUUID(const std::string& identifier);
    std::optional<PeripheralList> retrieveConnectedPeripheralsWithServices(const std::string& serviceUUID);
    bool isPeripheralConnected(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    bool isPeripheralConnectedOrConnecting(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    bool isConnectingPeripheral() const;
    // The peripheral of the first connected service, or none.
    std::shared_ptr<platform::BluetoothPeripheral> getConnectedPeripheral() const;
    // The reader identifier text ("" for none).
    static std::string convertPeripheralUUIDToNSString(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral);
    // The state queries follow the Bluetooth backend too (not const).
    int getCBCentralManagerState();
    bool isBluetoothEnabled();
    bool isBTv4Unsupported();
    bool isCBCentralManagerStatePoweredOff();

    // ---- Timer handlers (main queue)
    void handleTimeout_ConnectPeripheralTimeout();
    void handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated();
    void handleInactiveDeviceByCheckingLateReceivedRssiTime();

    // ---- BluetoothCentralDelegate (central's queue)
    void centralManagerDidUpdateState(platform::BluetoothCentral& central) override;
    void centralManagerDidDiscoverPeripheral(platform::BluetoothCentral& central,
                                             const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                             const platform::Dictionary& advertisementData, int RSSI) override;
    void centralManagerDidConnectPeripheral(platform::BluetoothCentral& central,
                                            const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) override;
    void centralManagerDidFailToConnectPeripheral(platform::BluetoothCentral& central,
                                                  const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                                  const std::optional<platform::BluetoothError>& error) override;
    void centralManagerDidDisconnectPeripheral(platform::BluetoothCentral& central,
                                               const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                               const std::optional<platform::BluetoothError>& error) override;
    // As a peripheral delegate it ignores everything (the default bodies).

    const std::shared_ptr<platform::TaskQueue>& centralQueue() const { return queue_; }

    // For tests that run one after another in one process, each on a
    // scheduler of its own: the central's queue is made anew on the scheduler
    // current now, as at first use, with a central of the installed backend
    // on it; the readers found or connected through the old central and an
    // attempt under way are forgotten (no event is sent).
    void resetForTesting();

private:
    CH3_BT4_Discovery();
    void createCentral();
    // Makes a central of the installed backend if the one held is of a
    // replaced backend and no reader is connected on it. Called without the
    // lock (making a central may ask the system bus, or run the host app's
    // factory).
    void followBluetoothBackend();
    // Events of a central replaced by followBluetoothBackend are ignored.
    bool isCurrentCentral(const platform::BluetoothCentral& central) const;
    bool isReaderFamily() const;  // project codes 2, 7, 13
    bool isSamePeripheral(const std::shared_ptr<platform::BluetoothPeripheral>& a,
                          const std::shared_ptr<platform::BluetoothPeripheral>& b) const;
    int indexOfFound(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    bool isNameAccepted(const std::optional<std::string>& name) const;
    bool isOwnPeripheral(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    // The calls an operation collects under the lock, made once it is
    // released; the objects it drops go with them, so that whatever their
    // last reference holds is destroyed outside the lock too.
    class Deferred {
    public:
        void call(std::function<void()> f) { calls_.push_back(std::move(f)); }
        void release(std::shared_ptr<const void> object) { released_.push_back(std::move(object)); }
        void run();

    private:
        std::vector<std::function<void()>> calls_;
        std::vector<std::shared_ptr<const void>> released_;
    };

    // The helpers named ...Locked expect the lock held and add their calls to `out`.
    void sendLocked(CH3_BT4_DiscoveryDelegate::Operation op, std::function<void(CH3_BT4_DiscoveryDelegate&)> call,
                    Deferred& out) const;
    void sendListRefreshesLocked(Deferred& out) const;
    void tellPeripheralDelegateLocked(PeripheralDelegate::Operation op, std::function<void(PeripheralDelegate&)> call,
                                      Deferred& out) const;
    void send(CH3_BT4_DiscoveryDelegate::Operation op, std::function<void(CH3_BT4_DiscoveryDelegate&)> call) const;
    void disconnectLocked(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, Deferred& out);
    // `state` is the central's state, read before the lock is taken.
    void stopScanningLocked(int state, Deferred& out);
    void clearFoundLocked(Deferred& out);
    void clearDevicesLocked(Deferred& out);
    // A start (with its time) or a stop (none) of the timer.
    void requestConnectTimerLocked(std::optional<int> seconds, Deferred& out);
    void requestRssiRefreshTimerLocked(std::optional<platform::Duration> interval, Deferred& out);
    void postStalePassLocked(Deferred& out);

    mutable std::mutex mutex_;
    std::shared_ptr<platform::TaskQueue> queue_;
    std::shared_ptr<platform::BluetoothCentral> centralManager_;
    std::uint64_t centralBackend_ = 0;     // BluetoothCentral::backendGeneration() it was made at
    std::optional<int> replacementState_;  // a replacement central's state when made, until it reports one

    std::vector<std::string> targetDeviceNameArray_;
    int objDRProjectCode_ = 7;
    float rssiRefreshInterval_ = 5.0f;
    std::weak_ptr<CH3_BT4_DiscoveryDelegate> discoveryDelegate_;
    std::shared_ptr<platform::BluetoothPeripheral> peripheralTryingToConnect_;
    bool isSuccessConnected_ = false;
    int objConnectTimeout_ = 10;
    int minRSSI_ = -127;
    bool isAllowTriggerDeviceListRefreshWhenRssiUpdated_ = true;
    std::map<std::string, platform::TimePoint> scannedDeviceRssiLastUpdatedTime_;
    PeripheralList foundPeripherals_;
    std::vector<int> foundRSSIs_;
    std::vector<std::shared_ptr<CH3_BT4_PeripheralService>> connectedServices_;
    PeripheralList connectedPeripherals_;
    std::weak_ptr<PeripheralDelegate> peripheralDelegate_;

    // The number of the last timer request made.
    std::uint64_t connectTimerRequests_ = 0;
    std::uint64_t rssiRefreshTimerRequests_ = 0;

    // Touched only on the main queue.
    platform::TaskHandle timer_ConnectPeripheralTimeout_;
    platform::TaskHandle timer_TriggerDeviceListRefreshWhenRssiUpdated_;
    std::uint64_t connectTimerCarriedOut_ = 0;
    std::uint64_t rssiRefreshTimerCarriedOut_ = 0;
};

}  // namespace trovix
