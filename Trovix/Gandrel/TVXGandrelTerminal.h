// The gateway edition's terminal: made by the host app with its terminal
// identifier, terminal key (a secret, never logged) and the gateway base URL
// (a setting of the app), handed to the product class, then authenticated.
// Its endpoint is the process's TVXGandrelEndpoint, which it sets up with
// the credentials; `settings` are the endpoint's, none until an
// authentication has succeeded.
//
// Owned by the product class; main thread.
#pragma once

#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"
#include "Trovix/Gandrel/TVXGandrelTerminalSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXGandrelTerminal : public TrovixTerminal {
public:
    // initWithTerminalID:terminalKey:gatewayURL:
    TVXGandrelTerminal(std::optional<std::string> terminalID, std::optional<std::string> terminalKey,
                       std::optional<std::string> gatewayURL);

    // The endpoint's authenticateTerminal: the handler is called once, later,
    // on the main thread.
    void authenticate(TVXSuccessHandler handler) override;
    std::shared_ptr<TVXGandrelTerminalSettings> settings() const;

    // Refunds, history and cancel
    // The endpoint's page of past transactions, the arguments unchanged.
    // Without the gateway edition's endpoint the handler is not called.
    void fetchTransactions(const platform::Value& page, std::optional<std::string> orderID,
                           std::optional<std::string> fromDate, std::optional<std::string> toDate,
                           TVXGandrelEndpoint::TransactionListHandler responseHandler);
};

}  // namespace trovix
