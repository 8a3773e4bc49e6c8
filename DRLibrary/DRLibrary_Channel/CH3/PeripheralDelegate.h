// What a Bluetooth LE reader service (CH3_BT4_PeripheralService) and the
// discovery report to the link controller about one connection: services
// added or removed, a central reset, received bytes, signal strength,
// characteristics found and write confirmations. Implemented by
// CH3_BT4_GenericBTv4Controller; every operation is optional and called only
// when the delegate answers it. Called on the central's queue
// ("com.CH3_BT4_Discovery.centralManager"). Held weakly by its callers.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Hex.h"

#include <memory>

namespace trovix {

class CH3_BT4_PeripheralService;

class PeripheralDelegate {
public:
    enum class Operation {
        onPeripheralConnectivityChanged,
        onCentralManagerDidReset,
        onReceivedBTv4Data,
        onReceivedRSSI,
        onBTv4Error_PeripheralService,
        onCharacteristicFound_SendData,
        onCharacteristicFound_SendDataWithoutResponse,
        onCharacteristicFound_ReceiveData,
        onDidWriteValue,
        onCharacteristicFound_SendData_RestoreState,
        onCharacteristicFound_ReceiveData_RestoreState,
        Count
    };

    explicit PeripheralDelegate(CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~PeripheralDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    virtual void onPeripheralConnectivityChanged(const std::shared_ptr<CH3_BT4_PeripheralService>& service);
    virtual void onCentralManagerDidReset();
    virtual void onReceivedBTv4Data(const platform::Bytes& data,
                                    const std::shared_ptr<CH3_BT4_PeripheralService>& service);
    virtual void onReceivedRSSI(int rssi);
    virtual void onBTv4Error_PeripheralService(int code);
    virtual void onCharacteristicFound_SendData();
    virtual void onCharacteristicFound_SendDataWithoutResponse();
    virtual void onCharacteristicFound_ReceiveData();
    virtual void onDidWriteValue();
    virtual void onCharacteristicFound_SendData_RestoreState();
    virtual void onCharacteristicFound_ReceiveData_RestoreState();

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
