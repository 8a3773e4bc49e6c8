// CH3_BT4_GenericBTv4Controller: the Bluetooth LE link's face to the channel
// controller. It starts and stops scans with a scan timer, checks connection
// requests, arms the characteristic-discovery timer, turns the characteristics
// a reader service finds into one connected event, picks the current reader
// service (only its data is accepted), routes received data and errors, and
// relays the adapter state, all to its delegate (the channel controller).
//
// Singleton (`sharedInstance`); `releaseSharedController` drops it and a later
// `sharedInstance` makes a new one that registers itself with the discovery
// again. It is the discovery's delegate and its peripheral delegate, so its
// events arrive on the central's queue ("com.CH3_BT4_Discovery.centralManager"),
// timer events on the main queue; the channel controller calls in from its
// threads. Flags and lists are guarded by a lock that is never held while it
// calls out; the instance lock is held only over the shared slot (the
// discovery is made before it is taken and registered with after it is
// released), so a delegate may ask for `sharedInstance` from any event.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_DiscoveryDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4ControllerDelegate.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_PeripheralService.h"
#include "DRLibrary/DRLibrary_Channel/CH3/PeripheralDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Dispatch/TaskHandle.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CH3_BT4_Discovery;

class CH3_BT4_GenericBTv4Controller : public CH3_BT4_DiscoveryDelegate,
                                      public PeripheralDelegate,
                                      public std::enable_shared_from_this<CH3_BT4_GenericBTv4Controller> {
public:
    using PeripheralList = std::vector<std::shared_ptr<platform::BluetoothPeripheral>>;

    static std::shared_ptr<CH3_BT4_GenericBTv4Controller> sharedInstance();
    static void releaseSharedController();
    ~CH3_BT4_GenericBTv4Controller() override;
    CH3_BT4_GenericBTv4Controller(const CH3_BT4_GenericBTv4Controller&) = delete;
    CH3_BT4_GenericBTv4Controller& operator=(const CH3_BT4_GenericBTv4Controller&) = delete;

    void setDelegate(std::weak_ptr<CH3_BT4_GenericBTv4ControllerDelegate> delegate);
    std::shared_ptr<CH3_BT4_GenericBTv4ControllerDelegate> delegate() const;

    // ---- Operations (the channel controller)
    void scanBTv4(const std::vector<std::string>& names, int scanTimeout, int minRSSI, float refreshInterval);
    void stopScanBTv4();
    // connectBTv4:connectTimeout:characteristicNotFoundTimeout: with 10 and 5.
    void connectBTv4(const platform::Value& peripheral);
    // `peripheral` must hold a Bluetooth peripheral object (error 5 otherwise).
    void connectBTv4(const platform::Value& peripheral, int connectTimeout, int characteristicNotFoundTimeout);
    void disconnectBT4_BT4();
    void clearFoundPeripherals() override;
    std::optional<PeripheralList> retrievePeripheralsWithUUID(const std::string& identifier);
    std::optional<PeripheralList> retrieveConnectedPeripheralsWithServices(const std::string& serviceUUID);
    void sendBTv4Data(const platform::Bytes& data);
    void sendBTv4DataWithDict(const platform::Dictionary& dict);
    void readRssiOfConnectedDevice();
    void setBTv4ObjDRProjectCode(int code);
    int objDRProjectCode() const;

    bool isConnectedBTv4Device() const;
    bool isFoundCharacteristic_SendDataWithoutResponse() const;
    bool isConnectingPeripheral() const;
    std::shared_ptr<platform::BluetoothPeripheral> getConnectedPeripheral() const;
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;
    bool isBluetoothEnabled() const;
    bool isBTv4Unsupported() const;
    bool isCBCentralManagerStatePoweredOff() const;
    // The current reader service (none without a link).
    std::shared_ptr<CH3_BT4_PeripheralService> objPeripheralService() const;

    // ---- Timer handlers (main queue)
    void handleTimeout_ScanBTv4();
    void handleTimeout_CharacteristicNotFound();

    // ---- CH3_BT4_DiscoveryDelegate
    void onPeripheralDiscoveryDidRefresh() override;
    void onPeripheralDiscoveryDidRefreshWithRssiUpdated() override;
    void onPeripheralConnected() override;
    void onPeripheralDisconnectedWithDict(const platform::Dictionary& dict) override;
    void onPeripheralDisconnected(const std::string& name, const std::string& peripheralUUID) override;
    void onBTv4Error_Discovery(int code, const std::string& errorMessage) override;
    void onBTv4DidUpdateState(int state) override;
    void onBTv4WillRestoreState(const platform::Dictionary& dict) override;
    void onPeripheralRetrievedByUUID(const PeripheralList& list) override;

    // ---- PeripheralDelegate
    void onPeripheralConnectivityChanged(const std::shared_ptr<CH3_BT4_PeripheralService>& service) override;
    void onCentralManagerDidReset() override;
    void onReceivedBTv4Data(const platform::Bytes& data,
                            const std::shared_ptr<CH3_BT4_PeripheralService>& service) override;
    void onReceivedRSSI(int rssi) override;
    void onBTv4Error_PeripheralService(int code) override;
    void onCharacteristicFound_SendData() override;
    void onCharacteristicFound_SendDataWithoutResponse() override;
    void onCharacteristicFound_ReceiveData() override;
    void onDidWriteValue() override;

private:
    using Op = CH3_BT4_GenericBTv4ControllerDelegate::Operation;

    explicit CH3_BT4_GenericBTv4Controller(std::shared_ptr<CH3_BT4_Discovery> discovery);
    void attachToDiscovery();
    bool isReaderFamily() const;
    void send(Op op, const std::function<void(CH3_BT4_GenericBTv4ControllerDelegate&)>& call) const;
    void triggerCallback_onBTv4DeviceConnected();
    void startScanTimer(int seconds);
    void stopScanTimer();
    void startCharacteristicTimer(int seconds);
    void stopCharacteristicTimer();
    void dropLink();

    const std::shared_ptr<CH3_BT4_Discovery> discovery_;
    std::once_flag attached_;  // registered as the discovery's delegates
    mutable std::mutex mutex_;
    bool isFoundCharacteristic_SendDataWithoutResponse_ = false;
    std::weak_ptr<CH3_BT4_GenericBTv4ControllerDelegate> delegate_;
    bool isConnectedBTv4Device_ = false;
    int objDRProjectCode_ = 7;
    std::shared_ptr<CH3_BT4_PeripheralService> objPeripheralService_;
    std::vector<std::shared_ptr<CH3_BT4_PeripheralService>> connectedServices_;
    std::vector<std::string> targetDeviceNameArray_;
    int scanDeviceTimeout_ = 1;
    int objCharacteristicNotFoundTimeout_ = 10;
    int minRSSI_ = -127;
    bool isFoundCharacteristic_SendData_ = false;
    bool isFoundCharacteristic_ReceiveData_ = false;
    // Touched only on the main queue.
    platform::TaskHandle timer_CharacteristicNotFoundTimeout_;
    platform::TaskHandle timer_ScanBTv4Timeout_;
};

}  // namespace trovix
