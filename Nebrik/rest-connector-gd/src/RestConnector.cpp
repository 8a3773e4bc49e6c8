/*
 * Routes the static gateway operations to a single process-wide implementation held in a shared
 * slot. Apart from the health check, an operation first calls implementationFor, which clears the
 * caller's error and takes a reference to the installed object, then passes its arguments on
 * unchanged. The mutex covers just the slot, not the exchange, so a slow request does not hold up
 * install or other callers. Results and errors from the implementation go back untouched.
 */
#include "Nebrik/rest-connector-gd/src/RestConnector.h"

#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"

#include <mutex>

namespace trovix {

namespace {

// A local static is created on first use, so the lock is ready even for a call made during static
// initialisation.
std::mutex& installLock() {
    static std::mutex lock;
    return lock;
}

// Call this with installLock held, since it hands out a reference to the shared slot itself. The
// HTTPS connector is created on the first access, even when that access is an install about to
// replace it.
std::shared_ptr<RestConnector::Implementation>& installedSlot() {
    static std::shared_ptr<RestConnector::Implementation> slot = std::make_shared<RestConnectorHttpsFull>();
    return slot;
}

// The implementation for one call, or the "not installed" error.
std::shared_ptr<RestConnector::Implementation> implementationFor(RestConnector::Error& error) {
    // Clears what an earlier call may have left, so a reused error variable does not make a
    // success look like a failure.
    error.reset();
    auto implementation = RestConnector::installed();
    if (!implementation) error.emplace(kCoreErrorTypeOther, std::string("Gateway connector not installed"));
    return implementation;
}

}  // namespace

void RestConnector::install(std::shared_ptr<Implementation> implementation) {
    std::lock_guard<std::mutex> guard(installLock());
    // If the slot held the last reference, the old implementation is destroyed here with the lock
    // held, so its destructor must not call install or installed.
    installedSlot() = std::move(implementation);
}

// Returns a counted reference, not a view of the slot: an operation already running finishes on
// the implementation it started with, even if another is installed meanwhile.
std::shared_ptr<RestConnector::Implementation> RestConnector::installed() {
    std::lock_guard<std::mutex> guard(installLock());
    return installedSlot();
}

std::shared_ptr<CoreSaleResponse> RestConnector::sendSale(const std::shared_ptr<CoreSale>& sale,
                                                          const Terminal& terminal, Error& error) {
    auto implementation = implementationFor(error);
    // On the null branch implementationFor has already filled in the error, so a null result needs
    // no further handling here.
    return implementation ? implementation->sendSale(sale, terminal, error) : nullptr;
}

std::shared_ptr<CoreSecureCardResponse> RestConnector::requestSecureCard(const std::shared_ptr<CoreSecureCard>& card,
                                                                         const Terminal& terminal,
                                                                         const Text& operation, Error& error) {
    // The operation text is passed on unchecked; judging an unknown one is left to the
    // implementation.
    auto implementation = implementationFor(error);
    return implementation ? implementation->requestSecureCard(card, terminal, operation, error) : nullptr;
}

std::shared_ptr<CoreRefundResponse> RestConnector::requestUnreferencedRefund(
    const std::shared_ptr<CoreUnreferencedRefund>& refund, const Terminal& terminal, Error& error) {
    auto implementation = implementationFor(error);
    return implementation ? implementation->requestUnreferencedRefund(refund, terminal, error) : nullptr;
}

std::shared_ptr<CoreRefundResponse> RestConnector::requestReferencedRefund(const std::shared_ptr<CoreRefund>& refund,
                                                                           const Terminal& terminal, Error& error) {
    auto implementation = implementationFor(error);
    return implementation ? implementation->requestReferencedRefund(refund, terminal, error) : nullptr;
}

std::shared_ptr<CoreResponse> RestConnector::requestReversal(const std::shared_ptr<CoreReversal>& reversal,
                                                             const Terminal& terminal, Error& error) {
    auto implementation = implementationFor(error);
    return implementation ? implementation->requestReversal(reversal, terminal, error) : nullptr;
}

RestConnector::Text RestConnector::login(const Text& schema, const Terminal& terminal, Error& error) {
    auto implementation = implementationFor(error);
    // Failure is an unset text here, which differs from an empty one.
    return implementation ? implementation->login(schema, terminal, error) : std::nullopt;
}

std::shared_ptr<CoreSettings> RestConnector::requestSettings(const Terminal& terminal, Error& error) {
    auto implementation = implementationFor(error);
    return implementation ? implementation->requestSettings(terminal, error) : nullptr;
}

std::shared_ptr<CoreTransactions> RestConnector::requestTransactionList(
    const std::shared_ptr<CoreTransactionFilter>& filter, int page, const Terminal& terminal, Error& error) {
    auto implementation = implementationFor(error);
    return implementation ? implementation->requestTransactionList(filter, page, terminal, error) : nullptr;
}

bool RestConnector::updateTerminal(const std::shared_ptr<CoreTerminalUpdate>& update, const Terminal& terminal,
                                   Error& error) {
    auto implementation = implementationFor(error);
    // False alone does not say whether the gateway was asked; with nothing installed, the error
    // carries the reason.
    return implementation ? implementation->updateTerminal(update, terminal, error) : false;
}

std::shared_ptr<CoreResponse> RestConnector::updateTransaction(const std::shared_ptr<CoreUpdate>& update,
                                                               const Terminal& terminal,
                                                               const std::shared_ptr<platform::Dictionary>& data,
                                                               Error& error) {
    auto implementation = implementationFor(error);
    return implementation ? implementation->updateTransaction(update, terminal, data, error) : nullptr;
}

bool RestConnector::healthCheck(const std::string& baseUrl, int timeoutMilliseconds,
                                std::function<void(bool)> completion) {
    // Uses installed directly because there is no error to fill in. This local reference ends when
    // the function returns, while the check may still be running, so an implementation must itself
    // keep alive whatever its completion step needs.
    auto implementation = installed();
    return implementation ? implementation->healthCheck(baseUrl, timeoutMilliseconds, std::move(completion)) : false;
}

}  // namespace trovix
