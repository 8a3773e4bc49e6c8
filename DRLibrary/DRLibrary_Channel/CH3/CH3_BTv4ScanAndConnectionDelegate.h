// The interface on which the channel controller reports Bluetooth LE scan
// and connection events upward, to the protocol controller. All optional;
// each is called only when the delegate answers it. Held weakly.
//
// Threads. Under every project code but 11 and 12, `onBTv4DeviceConnected`,
// `onBTv4ScanTimeout` and `onBTv4Error` are posted to the main queue and
// arrive there later (error 2 of a connection time-out passes through the
// main queue twice: the discovery posts it, then the channel controller
// does); under 11 and 12 they arrive at once on the raising thread. Every
// other event arrives at once on the thread that raised it: disconnects,
// both list refreshes, adapter state, signal strength and raw data mostly
// on the central's queue ("com.CH3_BT4_Discovery.centralManager"), list
// refreshes of the stale pass on the main thread, some of them while the
// discovery holds its lock, so a delegate must not block in them. A
// disconnect can therefore overtake a connect still queued on the main
// queue.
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

class CH3_BTv4ScanAndConnectionDelegate {
public:
    enum class Operation {
        onBTv4ScanTimeout,
        onBTv4DeviceListRefreshWithDict,
        onBTv4DeviceListRefresh,
        onBTv4DeviceConnected,
        onBTv4DeviceDisconnectedWithDict,
        onBTv4DeviceDisconnected,
        onBTv4ReceivedRSSI,
        onBTv4DidUpdateState,
        onBTv4WillRestoreState,
        onBTv4PeripheralRetrievedByUUID,
        onBTv4Error,
        onBTv4DidWriteData,
        onBTv4RawDataReceived,
        Count
    };

    explicit CH3_BTv4ScanAndConnectionDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~CH3_BTv4ScanAndConnectionDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // onBTv4ScanTimeout:RSSI: (found list, RSSI list): the scan timer expired
    virtual void onBTv4ScanTimeout(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices,
                                   const std::vector<int>& RSSI);
    // {"foundPeripherals", "connectedPeripherals"}: the found list changed
    virtual void onBTv4DeviceListRefreshWithDict(const platform::Dictionary& dict);
    // onBTv4DeviceListRefresh:foundDevices:RSSI: (connected peripheral or none, found list, RSSI list)
    virtual void onBTv4DeviceListRefresh(
        const std::shared_ptr<platform::BluetoothPeripheral>& connectedDevice,
        const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices, const std::vector<int>& RSSI);
    // characteristics found, link up
    virtual void onBTv4DeviceConnected();
    // an established connection ended ({"name": ...}), or none: the adapter went off or reset while the link was up
    virtual void onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Dictionary>& dict);
    // a connection ended (reader identifier text; project codes 11 and 12)
    virtual void onBTv4DeviceDisconnected(const std::string& peripheralUUID);
    // answer to an RSSI read
    virtual void onBTv4ReceivedRSSI(int rssi);
    // every adapter state change
    virtual void onBTv4DidUpdateState(int state);
    // not sent (no state restoration)
    virtual void onBTv4WillRestoreState(const platform::Dictionary& dict);
    // not sent (retrievals are answered at once)
    virtual void onBTv4PeripheralRetrievedByUUID(
        const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& list);
    // onBTv4Error:errorMessage:
    virtual void onBTv4Error(int code, const std::string& errorMessage);
    // a legacy acknowledgement went out (project code 11)
    virtual void onBTv4DidWriteData();
    // the same bytes again, right after onBTv4DataReceived
    virtual void onBTv4RawDataReceived(const platform::Bytes& data);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
