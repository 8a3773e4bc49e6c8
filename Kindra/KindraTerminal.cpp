/*
 * Registers the bridge's transaction class on construction and answers authentication inside the
 * call, so a caller has its result when authenticate returns.
 */
#include "Kindra/KindraTerminal.h"

#include "Kindra/KindraEMVTransaction.h"

namespace kindra {

KindraTerminal::KindraTerminal() { KindraEMVTransaction::registerCodedClass(); }

KindraTerminal::KindraTerminal(std::shared_ptr<trovix::TVXEndpoint> endpoint) : TrovixTerminal(std::move(endpoint)) {
    KindraEMVTransaction::registerCodedClass();
}

void KindraTerminal::authenticate(trovix::TVXSuccessHandler handler) {
    if (handler) handler(true, nullptr);
}

}  // namespace kindra
