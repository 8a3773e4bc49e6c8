// EmvDevice3_BluetoothController: how the driver scans for and connects to
// Bluetooth readers, classic accessories (BTv2) and LE peripherals (BTv4),
// above the channel layer (CH3_GenericChannelController), which drives the
// links. In auto-select mode one scan covers both kinds and one merged list
// is reported, and a connect request picks the kind by its argument. For
// Bluetooth LE it adds a minimum connect timeout, a retry budget with
// delayed reconnects (2.1 s apart, on the main queue) and a connect-timeout
// check. It keeps the communication mode (EmvDevice3_CommModeController) in
// step with the links and reports every outcome to its delegate, the
// protocol controller, which also hands it the channel's Bluetooth events
// through the `handleGACallback_*` operations.
//
// One process-wide instance (`sharedController`), living until the process
// ends. Requests come from the protocol controller (normally the main
// thread); channel events on the central's queue, the main queue or the
// accessory session thread. Flags and counters are atomic, the records are
// guarded by a mutex that is never held while the delegate or the channel is
// called.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothControllerDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Records/Value.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class EmvDevice3_BluetoothController {
public:
    using PeripheralList = std::vector<std::shared_ptr<platform::BluetoothPeripheral>>;

    static constexpr int kDefaultConnectTimeoutSeconds = 30;
    static constexpr int kConnectRetryCount = 8;
    static constexpr int kMinimumConnectTimeoutSeconds = 5;
    static constexpr int kPeripheralConnectTimeoutSeconds = 8;  // connectBTv4: with a peripheral
    static constexpr double kReconnectDelaySeconds = 2.1;
    static constexpr int kReconnectConnectTimeoutSeconds = 10;
    static constexpr int kReconnectCharacteristicTimeoutSeconds = 8;
    static constexpr int kCharacteristicNotFoundTimeoutSeconds = 5;

    static EmvDevice3_BluetoothController& sharedController();
    EmvDevice3_BluetoothController(const EmvDevice3_BluetoothController&) = delete;
    EmvDevice3_BluetoothController& operator=(const EmvDevice3_BluetoothController&) = delete;

    void setDelegate(std::weak_ptr<EmvDevice3_BluetoothControllerDelegate> delegate);

    // ---- Properties
    int connectBTv4Timeout() const { return connectBTv4Timeout_.load(); }
    int connectRetryCountBTv4() const { return connectRetryCountBTv4_.load(); }
    bool isMonitoringBTv2() const { return isMonitoringBTv2_.load(); }
    bool isMonitoringBTv4() const { return isMonitoringBTv4_.load(); }
    bool isConnectingBTv4Device() const { return isConnectingBTv4Device_.load(); }
    bool isRetryingConnectionBTv4() const { return isRetryingConnectionBTv4_.load(); }
    bool isUsingBTAutoSelectMode() const { return isUsingBTAutoSelectMode_.load(); }
    void setIsUsingBTAutoSelectMode(bool value) { isUsingBTAutoSelectMode_.store(value); }
    // Both YES exactly when auto-select mode is off.
    bool isTriggerBTv2Callback() const { return !isUsingBTAutoSelectMode(); }
    bool isTriggerBTv4Callback() const { return !isUsingBTAutoSelectMode(); }
    // The peripheral being connected, kept for reconnects.
    std::shared_ptr<platform::BluetoothPeripheral> tempConnectingPeripheral() const;

    // ---- Requests
    void startBTScan(const std::vector<std::string>& names, int scanTimeout);
    void stopBTScan(bool isCheck);
    // A text goes to connectBTv4withUUID, a peripheral to connectBTv4 (8 s),
    // anything else (an accessory) to connectBTv2.
    void connectBT(const platform::Value& device, int connectTimeout);
    void connectBTWithUUID(const platform::Value& uuid, int connectTimeout);
    void disconnectBTAll_BTController();
    void scanBTv2(const std::vector<std::string>& names, const std::vector<std::string>& protocols, int scanTimeout);
    void stopScanBTv2(bool isCheck);
    void connectBTv2(const platform::Value& accessory);
    void disconnectBTv2();
    void scanBTv4(const std::vector<std::string>& names, int scanTimeout);
    void scanBTv4(const std::vector<std::string>& names) { scanBTv4(names, 120); }
    void scanBTv4_Internal(const std::vector<std::string>& names, int scanTimeout);
    void stopScanBTv4(bool isCheck);
    void connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral);
    void connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, int connectTimeout);
    // The UUID travels as a record value: none, a text, or anything else.
    void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout);
    bool disconnectBT4_BTController();
    std::string getPeripheralUUID(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;

    // ---- Channel events
    void handleGACallback_onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                                  const std::vector<platform::ObjectRef>& foundDevices);
    void handleGACallback_onBTv2DeviceConnected();
    void handleGACallback_onBTv2DeviceDisconnected();
    void handleGACallback_onBTv2ScanTimeout();
    void handleGACallback_onBTv2Error(int code);
    void handleGACallback_onBTv4DeviceListRefreshWithDict(const platform::Dictionary& dict);
    void handleGACallback_onBTv4DeviceListRefresh(const std::shared_ptr<platform::BluetoothPeripheral>& connected,
                                                  const PeripheralList& foundDevices, const std::vector<int>& RSSI);
    void handleGACallback_onBTv4PeripheralRetrievedByUUID(const PeripheralList& list);
    void handleGACallback_onBTv4WillRestoreState(const platform::Dictionary& dict);
    void handleGACallback_onBTv4DeviceConnected();
    void handleGACallback_onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Dictionary>& dict);
    void handleGACallback_onBTv4ScanTimeout(const PeripheralList& foundDevices, const std::vector<int>& RSSI);
    void handleGACallback_onBTv4Error(int code, const std::string& errorMessage);
    void handleGACallback_onBTv4ReceivedRSSI(int) {}
    void handleGACallback_onBTv4DidUpdateState(int) {}

    // ---- Reports and state helpers
    void triggerCallback_onBTDeviceListRefresh(const std::optional<platform::Array>& BTv2FoundDevices,
                                               const std::optional<platform::Array>& BTv4FoundDevices,
                                               const std::optional<platform::Array>& BTv4RSSI);
    void triggerCallback_onBTConnected();
    void triggerCallback_onBTDisconnected();
    void triggerCallback_onBTScanTimeout();
    void triggerCallback_onBTConnectTimeout();
    void triggerOnError(int errorType, std::string errorMessage);
    void triggerOnRequestPrintDebugLog(const std::string& text);
    void triggerConnectTimeout(const std::string& text);
    void triggerOnError_CommModeError_BTv4(const std::string& callFrom);
    void reconnectBTv4();
    void resetConnectingFlagAndSelectorBTv4();
    bool Reconnect_isBTv4ConnectTimeout() const;
    void stopScanAndClearFoundPeripheralsBTv4();
    void updateConnectRetryCountBTv4(int count, const std::string& callFrom);
    void updateIsConnectingBTv4Device(bool value, const std::string& callFrom);
    static std::string getBTv4ErrorString(int code);

    static const platform::NamedTaskTable<EmvDevice3_BluetoothController>& namedTasks();

    // Tests only: time-outs, retry count, flags and the remembered
    // peripheral and scan lists as a fresh process has them; the delegate
    // stays (the protocol controller set it when it was made). For a test
    // whose link and scheduler are gone.
    void resetForTesting();

private:
    EmvDevice3_BluetoothController();
    std::shared_ptr<EmvDevice3_BluetoothControllerDelegate> delegateIf(
        EmvDevice3_BluetoothControllerDelegate::Operation op) const;
    bool isPassChecking_ScanOrConnect_BTv2();
    bool isPassCommonScanAndConnectChecking_BTv4();
    // On the main queue: cancels a pending reconnect and schedules one 2.1 s later.
    void scheduleReconnectBTv4();
    void cancelReconnectBTv4();
    void disconnectBTv2_Delayed();
    bool isAnyReaderConnected() const;

    mutable std::mutex mutex_;
    std::weak_ptr<EmvDevice3_BluetoothControllerDelegate> delegate_;
    std::atomic<int> connectBTv4Timeout_{kDefaultConnectTimeoutSeconds};
    std::atomic<int> connectRetryCountBTv4_{0};
    std::atomic<bool> isMonitoringBTv2_{false};
    std::atomic<bool> isMonitoringBTv4_{false};
    std::atomic<bool> isConnectingBTv4Device_{false};
    std::atomic<bool> isRetryingConnectionBTv4_{false};
    std::atomic<bool> isUsingBTAutoSelectMode_{false};
    // connectBTv4TimerDict
    std::optional<platform::TimePoint> startConnectionDate_;
    int connectPeripheralTimeout_ = 0;
    // tempConnectingPeripheral
    std::shared_ptr<platform::BluetoothPeripheral> peripheral_;
    // tempScanBTDeviceList
    platform::Array btv2FoundDevices_;
    platform::Array btv4FoundDevices_;
};

}  // namespace trovix
