/*
 * Both operations store their arguments first and answer before they return, so a caller's handler
 * has already run when the call comes back.
 */
#include "Kindra/KindraEndpoint.h"

#include "Kindra/KindraGWResponse.h"

namespace kindra {

KindraEndpoint::KindraEndpoint(std::optional<std::string> gatewayURL) : TrovixEndpoint(std::move(gatewayURL)) {}

void KindraEndpoint::submitTransaction(std::shared_ptr<trovix::TVXTransaction> transaction,
                                       trovix::TVXGatewayResultHandler handler) {
    holdResultHandler_ = std::move(handler);
    transaction_ = std::move(transaction);
    auto response = std::make_shared<KindraGWResponse>();
    // A copy: the handler may submit again, which replaces the kept one.
    auto call = holdResultHandler_;
    if (call) call(response, nullptr);
}

void KindraEndpoint::authenticateTerminal(trovix::TVXSuccessHandler handler) {
    authHandler_ = std::move(handler);
    // A copy for the same reason as in submitTransaction: a handler that authenticates again or
    // calls resetForTesting replaces the kept one while it is still running.
    auto call = authHandler_;
    if (call) call(true, nullptr);
}

void KindraEndpoint::resetForTesting() {
    holdResultHandler_ = nullptr;
    transaction_.reset();
    authHandler_ = nullptr;
}

}  // namespace kindra
