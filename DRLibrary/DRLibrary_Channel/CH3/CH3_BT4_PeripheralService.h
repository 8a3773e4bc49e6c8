// CH3_BT4_PeripheralService: the per-connection half of the Bluetooth LE
// reader link. The discovery makes one for each peripheral the system
// reports connected. It finds the reader service "FFA0" and its three
// characteristics ("FFA2" write, "FFA3" write without response, "FFA1"
// notify), switches notifications on for "FFA1", writes outgoing bytes in
// chunks (with response, or without response and optionally paced; a reader
// without "FFA2" is written to without response on "FFA3") and hands
// found characteristics, received bytes, write confirmations and signal
// strength to its controller (PeripheralDelegate, the link controller).
//
// Owned by the discovery (shared; the peripheral holds it weakly as its
// delegate). Peripheral callbacks arrive on the central's queue
// ("com.CH3_BT4_Discovery.centralManager"); sends come from the channel
// controller's send-and-decode thread, which keeps a message's chunks in
// order; paced writes run later as named tasks on the sending thread's
// queue. The service's lock guards its fields only: every write, post and
// controller call is made after it is released.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/PeripheralDelegate.h"
#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Bluetooth/BluetoothPeripheralDelegate.h"
#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <mutex>
#include <string>

namespace trovix {

// The reader service and its characteristics (16-bit UUIDs as text).
inline constexpr const char* kCH3_ServiceUUID_ZodeRer = "FFA0";
inline constexpr const char* kCH3_CharacteristicUUID_SendData = "FFA2";
inline constexpr const char* kCH3_CharacteristicUUID_SendDataWithoutResponse = "FFA3";
inline constexpr const char* kCH3_CharacteristicUUID_ReceiveData = "FFA1";

class CH3_BT4_PeripheralService : public platform::BluetoothPeripheralDelegate,
                                  public std::enable_shared_from_this<CH3_BT4_PeripheralService> {
public:
    // Keeps the peripheral and becomes its delegate, keeps the controller.
    static std::shared_ptr<CH3_BT4_PeripheralService> initWithPeripheral(
        std::shared_ptr<platform::BluetoothPeripheral> peripheral, std::weak_ptr<PeripheralDelegate> controller);
    ~CH3_BT4_PeripheralService() override;

    // A text of exactly 32 characters becomes 8-4-4-4-12 joined by "-";
    // anything else comes back unchanged.
    static std::string Convert128bitUUID2PunctuatedByHyphens(const std::string& text);

    // Class-wide write settings the channel controller forwards; stored only
    // (the send dictionary decides each write).
    static void setWriteResponseMode(int mode);
    static int writeResponseMode();
    static void setWriteWithoutResponseDelayInterval(double seconds);
    static double writeWithoutResponseDelayInterval();

    void startDiscoverServices();
    // sendBTv4DataWithDict with {"data": data}.
    void sendBTv4Data(const platform::Bytes& data);
    // The send dictionary: "data" (bytes), "isWithResponse" (default YES),
    // "BT4ChannelBlockSize" (default 18), "writeValueDelay" (seconds, default 0).
    // With response on "FFA2"; without response on "FFA3" when asked and
    // "FFA3" exists, and always when "FFA2" is missing. Neither found, or no
    // connected peripheral: nothing is written.
    void sendBTv4DataWithDict(const platform::Dictionary& dict);
    // One write without response on "FFA3" (the paced writes).
    void writeValueWithDelay(const platform::Value& data);
    // Drops the peripheral; afterwards nothing is written.
    void reset();

    std::shared_ptr<platform::BluetoothPeripheral> peripheral() const;
    int objDRProjectCode() const;
    void setObjDRProjectCode(int code);
    int didWriteValueCompletedCount() const;
    void setDidWriteValueCompletedCount(int count);

    static const platform::NamedTaskTable<CH3_BT4_PeripheralService>& namedTasks();

    // ---- BluetoothPeripheralDelegate (central's queue)
    void peripheralDidDiscoverServices(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                       const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidDiscoverCharacteristicsForService(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
        const std::shared_ptr<platform::BluetoothService>& service,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidUpdateValueForCharacteristic(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
        const std::shared_ptr<platform::BluetoothCharacteristic>& characteristic,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidWriteValueForCharacteristic(
        const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
        const std::shared_ptr<platform::BluetoothCharacteristic>& characteristic,
        const std::optional<platform::BluetoothError>& error) override;
    void peripheralDidUpdateRSSI(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
                                 const std::optional<platform::BluetoothError>& error) override;

private:
    CH3_BT4_PeripheralService(std::shared_ptr<platform::BluetoothPeripheral> peripheral,
                              std::weak_ptr<PeripheralDelegate> controller);
    std::shared_ptr<PeripheralDelegate> controller() const { return peripheralDelegate_.lock(); }
    bool isMine(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const;

    mutable std::mutex mutex_;
    std::shared_ptr<platform::BluetoothPeripheral> servicePeripheral_;
    std::shared_ptr<platform::BluetoothService> objCBService_ZodeRer_;
    std::shared_ptr<platform::BluetoothCharacteristic> objCBCharacteristic_SendData_;
    std::shared_ptr<platform::BluetoothCharacteristic> objCBCharacteristic_ReceiveData_;
    std::shared_ptr<platform::BluetoothCharacteristic> objCBCharacteristic_SendDataWithoutResponse_;
    const platform::BluetoothUUID objCBUUID_SendData_;
    const platform::BluetoothUUID objCBUUID_SendDataWithoutResponse_;
    const platform::BluetoothUUID objCBUUID_ReceiveData_;
    const std::weak_ptr<PeripheralDelegate> peripheralDelegate_;
    int objDRProjectCode_ = 7;
    int didWriteValueCompletedCount_ = -1;
    const std::string characteristicUUID_ReceiveData_ = kCH3_CharacteristicUUID_ReceiveData;
};

}  // namespace trovix
