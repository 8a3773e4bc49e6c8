/*
 * Construction sets up the shared gateway endpoint with the credentials, and the other methods
 * forward to the endpoint the base class holds, casting it to the gateway type at call time. The
 * endpoint is shared state: a second terminal made in the same process sets up that same object
 * again with its own credentials.
 */
#include "Trovix/Gandrel/TVXGandrelTerminal.h"

#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

namespace trovix {

TVXGandrelTerminal::TVXGandrelTerminal(std::optional<std::string> terminalID, std::optional<std::string> terminalKey,
                                       std::optional<std::string> gatewayURL)
    : TrovixTerminal(TVXGandrelEndpoint::sharedInstance()) {
    // Copies go to the endpoint first, because the next line moves the three strings away; in the
    // other order the endpoint would be set up with moved-from values.
    TVXGandrelEndpoint::sharedInstance()->initializeWithTerminalID(terminalID, terminalKey, gatewayURL);
    assignTerminalID(std::move(terminalID), std::move(terminalKey), std::move(gatewayURL));
}

void TVXGandrelTerminal::authenticate(TVXSuccessHandler handler) {
    if (auto endpoint = std::dynamic_pointer_cast<TVXGandrelEndpoint>(this->endpoint())) {
        endpoint->authenticateTerminal(std::move(handler));
    }
}

std::shared_ptr<TVXGandrelTerminalSettings> TVXGandrelTerminal::settings() const {
    auto endpoint = std::dynamic_pointer_cast<TVXGandrelEndpoint>(this->endpoint());
    return endpoint ? endpoint->terminalSettings() : nullptr;
}

void TVXGandrelTerminal::fetchTransactions(const platform::Value& page, std::optional<std::string> orderID,
                                           std::optional<std::string> fromDate, std::optional<std::string> toDate,
                                           TVXGandrelEndpoint::TransactionListHandler responseHandler) {
    if (auto endpoint = std::dynamic_pointer_cast<TVXGandrelEndpoint>(this->endpoint()))
        endpoint->fetchTransactions(page, std::move(orderID), std::move(fromDate), std::move(toDate),
                                    std::move(responseHandler));
}

}  // namespace trovix
