// A reader plug-in: an object that drives a card reader for the gateway
// terminal. The plug-in manager makes one from its class table (see
// PluginManager.h) and calls one of the `init` forms; the plug-in then binds
// itself with the terminal's `setPluginCallBack` and reports back through
// the terminal's CoreTerminalConnector operations. The terminal and its
// listeners call the operations below; the optional ones are asked for with
// `answers` before they are called, because whether a plug-in has one is
// observable (the terminal reports error 46 or does nothing without it).
//
// Threads: the terminal's entries call it on the main queue, the terminal
// listener on the event runner's queue, the offline-sale fan-out on the main
// queue: a plug-in accepts calls on both and guards its own state. It holds
// the terminal weakly (the terminal holds the bound plug-in).
#pragma once

#include "Platform/Records/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class CoreResponse;
class CoreSale;
class CoreSaleResponse;
class CoreSecureCard;
class CoreSignature;
class CoreTerminalConnector;
class CoreUnreferencedRefund;

class Plugin {
public:
    // The optional operations.
    enum class Operation {
        listSupportedInputMethods,
        submitAmount,
        isDelayedAuthEnabled,
        getDelayedAuthInitialAmount,
        enableDelayedAuth,
        requestPrint,
        terminalWasSetToOffline,
    };

    virtual ~Plugin() = default;

    virtual bool answers(Operation) const { return false; }

    // ---- creation: one of the three, chosen by getDeviceConnectionType
    // (0: with the address; 3 and 4: with the address and the connection
    // type; any other: the terminal alone).
    virtual int getDeviceConnectionType() { return -1; }
    virtual void init(const std::shared_ptr<CoreTerminalConnector>&) {}
    // init:withAddress:
    virtual void initWithAddress(const std::shared_ptr<CoreTerminalConnector>&, const std::optional<std::string>&) {}
    // init:withAddress:withConnectionType:
    virtual void initWithAddressWithConnectionType(const std::shared_ptr<CoreTerminalConnector>&,
                                                   const std::optional<std::string>&, int) {}
    // The terminal releases its resources: the plug-in lets go of its reader.
    virtual void stop() {}

    // ---- terminal entries
    // Optional. Transaction input method numbers of CoreSale.
    virtual std::vector<int> listSupportedInputMethods() { return {}; }
    // Optional.
    virtual void submitAmount(const std::shared_ptr<CoreSale>&) {}
    // Optional.
    virtual bool isDelayedAuthEnabled() { return false; }
    // Optional.
    virtual std::optional<double> getDelayedAuthInitialAmount() { return std::nullopt; }
    // Optional. enableDelayedAuth:enable:
    virtual bool enableDelayedAuth(std::optional<double>, bool) { return false; }
    virtual void onSignatureCompleted(const std::shared_ptr<CoreSignature>&) {}
    virtual void onSelectApplicationCompleted(int) {}
    virtual void onSelectBluetoothCompleted(int) {}
    virtual void deviceInfo() {}
    // A refund whose card the plug-in reads itself; it returns the refund
    // through sendUnreferencedRefundByPlugin.
    virtual void onRequestUnreferencedRefund(const std::shared_ptr<CoreUnreferencedRefund>&) {}

    // ---- events forwarded by the terminal listener and the fan-out
    virtual void cancelTransaction() {}
    virtual void onSaleRetrieved(const std::shared_ptr<CoreSaleResponse>&) {}
    virtual void onErrorPerm() {}
    virtual void onReversalCompleted(const std::shared_ptr<CoreResponse>&) {}
    // Optional. The event record {"receipt", "bitmap"}.
    virtual void requestPrint(const std::shared_ptr<platform::Dictionary>&) {}
    virtual void onRequestSecureCard(const std::shared_ptr<CoreSecureCard>&) {}
    virtual void onRequestCard(const std::shared_ptr<CoreSale>&) {}
    // Optional.
    virtual void terminalWasSetToOffline() {}
    virtual void transactionWentOffline() {}
};

}  // namespace trovix
