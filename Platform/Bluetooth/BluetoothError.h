// An error a Bluetooth backend hands with an event (a failed connection, a
// lost link, a refused write). Code 0 is the platform's "unknown" error, which
// some readers of an event take as no error at all. The texts are for
// debugging only. A plain value.
#pragma once

#include <string>

namespace platform {

struct BluetoothError {
    // Codes the fake and the backends use; the numbers follow the phone
    // platform's Bluetooth error numbering.
    enum Code : int {
        Unknown = 0,
        InvalidParameters = 1,
        InvalidHandle = 2,
        NotConnected = 3,
        OperationCancelled = 5,
        ConnectionTimeout = 6,
        PeripheralDisconnected = 7,
        ConnectionFailed = 10,
        WriteNotPermitted = 103,
    };

    int code = Unknown;
    std::string message;
};

}  // namespace platform
