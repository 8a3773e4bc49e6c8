// The base endpoint: holds the gateway base URL and does no gateway work. The
// gateway edition and the reader bridge derive from it and supply
// `submitTransaction` (and `authenticateTerminal`).
//
// Owned by its terminal; main thread.
#pragma once

#include "Trovix/Core/Endpoint/TVXEndpoint.h"

namespace trovix {

class TrovixEndpoint : public TVXEndpoint {
public:
    TrovixEndpoint() = default;
    // initWithGatewayURL:
    explicit TrovixEndpoint(std::optional<std::string> gatewayURL) : gatewayUrl_(std::move(gatewayURL)) {}

    // Abstract: writes the error line "-----> Not Implemented" and raises
    // MethodNotImplementedException; the handler is not called.
    void submitTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler) override;
    // Does nothing and never calls the handler.
    void authenticateTerminal(TVXSuccessHandler handler) override;

    std::optional<std::string> gatewayUrl() const override { return gatewayUrl_; }
    void setGatewayUrl(std::optional<std::string> url) override { gatewayUrl_ = std::move(url); }
    // Second names for gatewayUrl / setGatewayUrl.
    std::optional<std::string> getGatewayURL() const { return gatewayUrl(); }
    void setGatewayURL(std::optional<std::string> url) { setGatewayUrl(std::move(url)); }

private:
    std::optional<std::string> gatewayUrl_;
};

}  // namespace trovix
