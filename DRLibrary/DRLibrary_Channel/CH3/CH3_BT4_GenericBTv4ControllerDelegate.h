// What the Bluetooth LE link controller (CH3_BT4_GenericBTv4Controller)
// reports to the channel controller: scans, connections, received bytes,
// errors, list refreshes, signal strength, write confirmations and adapter
// state. Implemented by CH3_GenericChannelController. All optional; the link
// calls an operation only when the delegate answers it. Called on the
// central's queue ("com.CH3_BT4_Discovery.centralManager") or, for timer
// events, on the main queue. Held weakly.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BluetoothPeripheral;
}  // namespace platform

namespace trovix {

class CH3_BT4_GenericBTv4ControllerDelegate {
public:
    enum class Operation {
        onBTv4ScanTimeout,
        onBTv4DeviceConnected,
        onBTv4DeviceDisconnectedWithDict,
        onBTv4DeviceDisconnected,
        onBTv4DataReceived,
        onBTv4RawDataReceived,
        onBTv4Error,
        onBTv4DeviceListRefreshWithDict,
        onBTv4DeviceListRefresh,
        onBTv4ReceivedRSSI,
        onBTv4DidWriteValue,
        onBTv4DidUpdateState,
        onBTv4WillRestoreState,
        onBTv4PeripheralRetrievedByUUID,
        Count
    };

    explicit CH3_BT4_GenericBTv4ControllerDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~CH3_BT4_GenericBTv4ControllerDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // onBTv4ScanTimeout:RSSI: (found list, RSSI list): the scan timer expired
    virtual void onBTv4ScanTimeout(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices,
                                   const std::vector<int>& RSSI);
    // characteristics found, link up
    virtual void onBTv4DeviceConnected();
    // an established connection ended ({"name": ...}), or none: the adapter went off or reset while the link was up
    virtual void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Dictionary>& dict);
    // a connection ended (reader identifier text)
    virtual void onBTv4DeviceDisconnected(const std::string& peripheralUUID);
    // a notification from the current reader service
    virtual void onBTv4DataReceived(const platform::Bytes& data);
    // the same bytes again, right after onBTv4DataReceived
    virtual void onBTv4RawDataReceived(const platform::Bytes& data);
    // onBTv4Error:errorMessage:
    virtual void onBTv4Error(int code, const std::string& errorMessage);
    // {"foundPeripherals", "connectedPeripherals"}: the found list changed
    virtual void onBTv4DeviceListRefreshWithDict(const platform::Dictionary& dict);
    // onBTv4DeviceListRefresh:foundDevices:RSSI: (connected peripheral or none, found list, RSSI list)
    virtual void onBTv4DeviceListRefresh(
        const std::shared_ptr<platform::BluetoothPeripheral>& connectedDevice,
        const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices, const std::vector<int>& RSSI);
    // answer to an RSSI read
    virtual void onBTv4ReceivedRSSI(int rssi);
    // a write with response was confirmed
    virtual void onBTv4DidWriteValue();
    // every adapter state change
    virtual void onBTv4DidUpdateState(int state);
    // not sent (no state restoration)
    virtual void onBTv4WillRestoreState(const platform::Dictionary& dict);
    // not sent (retrievals are answered at once)
    virtual void onBTv4PeripheralRetrievedByUUID(
        const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& list);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
