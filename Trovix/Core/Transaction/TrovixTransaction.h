// The interface of every SDK transaction. TVXTransaction implements the class
// name, the amount setters, `cancel`, `applyGatewayResponse` and `persist`;
// `execute` and `proceed`, which actually run a payment, come with the
// editions (the gateway edition and the reader bridge).
//
// The store password with which a transaction's encrypted archive is
// enciphered is a setting of the local store, not of this interface.
#pragma once

#include "Trovix/Core/Components/TVXHandlers.h"

#include <memory>
#include <string>

namespace trovix {

class TVXAmount;
class TVXGatewayResponse;

class TrovixTransaction {
public:
    virtual ~TrovixTransaction();

    // The name of the object's own class (for example "TVXEmvTransaction").
    virtual std::string instanceClassName() const = 0;
    // Has no effect on what instanceClassName reports.
    virtual void setInstanceClassName(std::string name) = 0;

    virtual void setTotalAmount(std::shared_ptr<TVXAmount> amount) = 0;
    virtual void setSubtotal(std::shared_ptr<TVXAmount> amount) = 0;
    // Runs the transaction through the reader and the gateway
    // (execute:cardReaderEvent:), or through the gateway alone (execute:).
    virtual void execute(TVXTransactionResultHandler handler, TVXReaderEventHandler cardReaderEvent) = 0;
    virtual void execute(TVXTransactionResultHandler handler) = 0;
    // Goes on after the host app answered a prompt (application choice, signature).
    virtual void proceed() = 0;
    virtual void cancel() = 0;
    virtual void applyGatewayResponse(std::shared_ptr<TVXGatewayResponse> response) = 0;
    virtual void persist() = 0;
};

}  // namespace trovix
