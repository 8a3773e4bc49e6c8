/*
 * Implements the base terminal's constructor, its lookup of the current instance and the
 * assignment of its credentials.
 */
#include "Trovix/Core/Terminal/TrovixTerminal.h"

#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Trovix.h"

namespace trovix {

TrovixTerminal::TrovixTerminal(std::shared_ptr<TVXEndpoint> endpoint) : endpoint_(std::move(endpoint)) {}

std::shared_ptr<TVXTerminal> TrovixTerminal::currentInstance() { return Trovix::currentTerminal(); }

void TrovixTerminal::assignTerminalID(std::optional<std::string> terminalID, std::optional<std::string> terminalKey,
                                      std::optional<std::string> gatewayURL) {
    setTerminalID(std::move(terminalID));
    setTerminalKey(std::move(terminalKey));
    // Without an endpoint the identifier and key are still stored but the URL is dropped, so the
    // endpoint has to be set before this call. A nullopt URL is passed on too.
    if (auto e = endpoint()) e->setGatewayUrl(std::move(gatewayURL));
}

void TrovixTerminal::authenticate(TVXSuccessHandler) {}

}  // namespace trovix
