// The gateway terminal as a reader plug-in and the plug-in manager see it:
// the plug-in binds itself, and reports back what its reader did (device
// connected or gone, a card read, a sale to send, a signature or an
// application to choose, a result, an error); each report becomes an event
// on the terminal's queue. GDRLTerminal implements it.
//
// Any thread: every operation only posts an event or swaps a guarded slot.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>
#include <string>

namespace trovix {

class CoreReversal;
class CoreSale;
class CoreSaleResponse;
class CoreSecureCard;
class CoreUnreferencedRefund;
class Plugin;

class CoreTerminalConnector {
public:
    virtual ~CoreTerminalConnector() = default;

    // ---- the plug-in slot and the queue
    virtual void setPluginCallBack(const std::shared_ptr<Plugin>& plugin) = 0;
    // Stops and unbinds the bound plug-in, if any.
    virtual void releaseResources() = 0;
    virtual void sendMessageToQueue(int number, const std::string& key, int message) = 0;

    // ---- back channel of a plug-in
    // Online when the sale's signatureCollection is not 0, else event 8.
    virtual void sendSignatureRequired(const std::shared_ptr<CoreSale>& sale) = 0;
    virtual void sendSelectApplicationRequired(const platform::Value& applications) = 0;
    virtual void sendSelectBluetoothRequired(const platform::Value& devices) = 0;
    // Event 29 with the response; without one, device error 57.
    virtual void sendTransactionFinished(const std::shared_ptr<CoreSaleResponse>& response) = 0;
    virtual void sendTransactionReversal(const std::shared_ptr<CoreReversal>& reversal) = 0;
    // Event 17 with the caller's record, to which "coreUpdate" (a new update
    // for the record's "uniqueRef") and "coreTerminal" are added.
    virtual void sendUpdateRequest(const std::shared_ptr<platform::Dictionary>& record) = 0;
    virtual void sendSaleOnline(const std::shared_ptr<CoreSale>& sale) = 0;
    virtual void onCompleteReadSecureCard(const std::shared_ptr<CoreSecureCard>& card) = 0;
    virtual void sendDeviceInfo(const platform::Value& deviceInfo) = 0;
    virtual void sendUserMessages(int message) = 0;
    // The record {"device", "deviceInfo"}: the device number becomes the
    // connected device.
    virtual void sendDeviceConnected(const std::shared_ptr<platform::Dictionary>& record) = 0;
    virtual void sendDeviceDisconnected(int device) = 0;
    virtual void sendConnectionError() = 0;
    // Event 24 with the record ({"error", "message"}).
    virtual void sendDeviceNotSupportedError(const std::shared_ptr<platform::Dictionary>& record) = 0;
    virtual void sendDeviceError(int error) = 0;
    virtual void sendPermissionError(int error) = 0;
    virtual void sendOnRequestAmount(const std::shared_ptr<CoreSale>& sale) = 0;
    virtual void sendUnreferencedRefundByPlugin(const std::shared_ptr<CoreUnreferencedRefund>& refund) = 0;
};

}  // namespace trovix
