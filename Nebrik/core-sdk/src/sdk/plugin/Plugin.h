// A reader plug-in bound to the gateway terminal: the operations the terminal
// and its listeners call on it. No plug-in class exists in this system, so
// none is ever bound and these calls stay idle; a plug-in added later
// implements them. The optional operations are asked for with `answers`
// before they are called.
//
// Called on the event runner's queue; the plug-in owns its own threads.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>

namespace trovix {

class CoreSale;
class CoreSaleResponse;
class CoreSecureCard;
class CoreUnreferencedRefund;
class CoreResponse;

class Plugin {
public:
    enum class Operation { requestPrint, terminalWasSetToOffline, isDelayedAuthEnabled };

    virtual ~Plugin() = default;

    virtual bool answers(Operation) const { return false; }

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
    // Optional.
    virtual bool isDelayedAuthEnabled() { return false; }
    // A refund whose card the plug-in reads itself.
    virtual void onRequestUnreferencedRefund(const std::shared_ptr<CoreUnreferencedRefund>&) {}
};

}  // namespace trovix
