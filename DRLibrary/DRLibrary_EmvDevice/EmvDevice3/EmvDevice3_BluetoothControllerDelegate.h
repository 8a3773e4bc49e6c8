// What the Bluetooth connection controller (EmvDevice3_BluetoothController)
// reports to its delegate, the current-protocol controller. All optional:
// the Bluetooth controller asks `answers` before it calls one. The first four
// are the generic reports of auto-select mode.
//
// Called on the thread the causing request or channel event came on (the
// main thread, the central's queue or the accessory session thread). Held
// weakly.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Value.h"

#include <string>

namespace trovix {

class EmvDevice3_BluetoothControllerDelegate {
public:
    enum class Operation {
        onBTControllerBTDeviceListRefresh,
        onBTControllerBTConnected,
        onBTControllerBTDisconnected,
        onBTControllerBTScanTimeout,
        onBTControllerBTv2DeviceListRefresh,
        onBTControllerBTv2Connected,
        onBTControllerBTv2Disconnected,
        onBTControllerBTv2ScanTimeout,
        onBTControllerBTv4DeviceListRefresh,
        onBTControllerBTv4Connected,
        onBTControllerBTv4Disconnected,
        onBTControllerBTv4ScanTimeout,
        onBTControllerBTv4ConnectTimeout,
        onBTControllerRequestEnableBluetoothInSettings,
        onBTControllerReturnError,
        onBTControllerRequestPrintDebugLog,
        Count
    };

    explicit EmvDevice3_BluetoothControllerDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : btAnswered_(answered) {}
    virtual ~EmvDevice3_BluetoothControllerDelegate();
    bool answers(Operation op) const { return btAnswered_.answers(op); }

    // onBTControllerBTDeviceListRefresh:RSSIs: (merged list, RSSI list or none)
    virtual void onBTControllerBTDeviceListRefresh(const platform::Array& devices,
                                                   const std::optional<platform::Array>& RSSIs);
    // the connected accessory or peripheral (none when neither is connected)
    virtual void onBTControllerBTConnected(const platform::Value& device);
    virtual void onBTControllerBTDisconnected();
    virtual void onBTControllerBTScanTimeout();
    virtual void onBTControllerBTv2DeviceListRefresh(const platform::Array& devices);
    virtual void onBTControllerBTv2Connected();
    virtual void onBTControllerBTv2Disconnected();
    virtual void onBTControllerBTv2ScanTimeout();
    virtual void onBTControllerBTv4DeviceListRefresh(const platform::Array& devices);
    virtual void onBTControllerBTv4Connected();
    virtual void onBTControllerBTv4Disconnected();
    virtual void onBTControllerBTv4ScanTimeout();
    virtual void onBTControllerBTv4ConnectTimeout();
    virtual void onBTControllerRequestEnableBluetoothInSettings();
    // onBTControllerReturnError:errorMessage: (global error number, text)
    virtual void onBTControllerReturnError(int errorType, const std::string& errorMessage);
    virtual void onBTControllerRequestPrintDebugLog(const std::string& text);

private:
    CH3_OptionalOperations<Operation> btAnswered_;
};

}  // namespace trovix
