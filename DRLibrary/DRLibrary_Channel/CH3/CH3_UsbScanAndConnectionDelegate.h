// The USB scan-and-connection interface of the channel controller. No USB
// link exists in this system, so none of these is ever called; the interface
// is kept so that protocol controllers can register for it. Held weakly.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trovix {

class CH3_UsbScanAndConnectionDelegate {
public:
    enum class Operation { onUsbConnected, onUsbDisconnected, onUsbRemoval, onUsbError, Count };

    explicit CH3_UsbScanAndConnectionDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~CH3_UsbScanAndConnectionDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // a USB reader was connected
    virtual void onUsbConnected();
    // it was disconnected
    virtual void onUsbDisconnected();
    // it was removed
    virtual void onUsbRemoval();
    // onUsbError:errorMessage:
    virtual void onUsbError(int code, const std::string& errorMessage);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
