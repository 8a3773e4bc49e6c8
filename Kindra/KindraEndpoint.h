// The reader bridge's endpoint: answers every submitted transaction at once,
// inside the call, with a new approved KindraGWResponse and no error, and
// every terminal authentication with success. Nothing is sent anywhere and
// the transaction is not changed.
//
// Because it approves whatever is submitted, a process whose current
// terminal is the bridge's must not run SDK sales (see KindraMaster).
//
// Owned by its KindraTerminal. It keeps the last submitted transaction and
// the last two handlers until the next submission or authentication replaces
// them; a kept handler is never called again. Main thread.
#pragma once

#include "Trovix/Core/Endpoint/TrovixEndpoint.h"

#include <memory>
#include <optional>
#include <string>

namespace kindra {

class KindraEndpoint : public trovix::TrovixEndpoint {
public:
    // init: own fields empty, no gateway URL until the terminal assigns one.
    KindraEndpoint() = default;
    // initWithGatewayURL:
    explicit KindraEndpoint(std::optional<std::string> gatewayURL);

    // Keeps the transaction (also an absent one) and the handler, then calls
    // the handler with a new KindraGWResponse and no error.
    void submitTransaction(std::shared_ptr<trovix::TVXTransaction> transaction,
                           trovix::TVXGatewayResultHandler handler) override;
    // Keeps the handler, then calls it with success and no error.
    void authenticateTerminal(trovix::TVXSuccessHandler handler) override;

    const trovix::TVXGatewayResultHandler& holdResultHandler() const { return holdResultHandler_; }
    const std::shared_ptr<trovix::TVXTransaction>& transaction() const { return transaction_; }
    const trovix::TVXSuccessHandler& authHandler() const { return authHandler_; }

    // Tests: lets go of the kept handlers and transaction, which hold the
    // last read's workflow (and through it this endpoint's terminal).
    void resetForTesting();

private:
    trovix::TVXGatewayResultHandler holdResultHandler_;
    std::shared_ptr<trovix::TVXTransaction> transaction_;
    trovix::TVXSuccessHandler authHandler_;
};

}  // namespace kindra
