// The Bluetooth LE discovery's events: found-list changes, connections and
// their end, errors, list clearing, adapter state, restoration and
// retrieval. Implemented by CH3_BT4_GenericBTv4Controller, which turns them
// into its own delegate's calls. All optional; called only when answered.
// Called on the central's queue or, for timer events, on the main queue.
// Held weakly.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class BluetoothPeripheral;
}  // namespace platform

namespace trovix {

class CH3_BT4_DiscoveryDelegate {
public:
    enum class Operation {
        onPeripheralDiscoveryDidRefresh,
        onPeripheralDiscoveryDidRefreshWithRssiUpdated,
        onPeripheralConnected,
        onPeripheralDisconnectedWithDict,
        onPeripheralDisconnected,
        onBTv4Error_Discovery,
        clearFoundPeripherals,
        onBTv4DidUpdateState,
        onBTv4WillRestoreState,
        onPeripheralRetrievedByUUID,
        Count
    };

    explicit CH3_BT4_DiscoveryDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~CH3_BT4_DiscoveryDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    virtual void onPeripheralDiscoveryDidRefresh();
    virtual void onPeripheralDiscoveryDidRefreshWithRssiUpdated();
    virtual void onPeripheralConnected();
    virtual void onPeripheralDisconnectedWithDict(const platform::Dictionary& dict);
    // onPeripheralDisconnected:PeripheralUUID: (name, reader identifier text)
    virtual void onPeripheralDisconnected(const std::string& name, const std::string& peripheralUUID);
    virtual void onBTv4Error_Discovery(int code, const std::string& errorMessage);
    virtual void clearFoundPeripherals();
    virtual void onBTv4DidUpdateState(int state);
    virtual void onBTv4WillRestoreState(const platform::Dictionary& dict);
    virtual void onPeripheralRetrievedByUUID(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& list);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
