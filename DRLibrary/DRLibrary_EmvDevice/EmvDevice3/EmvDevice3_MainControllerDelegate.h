// What the current-protocol controller (EmvDevice3_MainController) hands its
// delegate, the reader device facade: one callback record per reader event
// (`GenericCallbackDict`, keys in EmvDevice3_GlobalEnum.h) and raw Bluetooth
// classic input that follows a raw send. Both operations are optional: the
// controller asks `answers` before it calls one.
//
// Called on the main queue (the echo result alone on the producing thread).
// Held weakly by the controller.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

namespace trovix {

class EmvDevice3_MainControllerDelegate {
public:
    enum class Operation { onEmvDeviceGenericCallback, onEmvDeviceReturnBT2Data, Count };

    explicit EmvDevice3_MainControllerDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~EmvDevice3_MainControllerDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // onEmvDeviceGenericCallback: the callback record of one reader event.
    virtual void onEmvDeviceGenericCallback(const platform::Dictionary& genericCallbackDict);
    // onEmvDeviceReturnBT2Data: raw Bluetooth classic bytes.
    virtual void onEmvDeviceReturnBT2Data(const platform::Bytes& data);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
