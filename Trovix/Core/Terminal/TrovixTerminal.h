// The base terminal: holds the endpoint, the terminal identifier and key, the
// logged-in user and the authentication expiry, and does no gateway work.
// The gateway edition and the reader bridge derive from it and supply
// `authenticate`.
//
// Made by the host app (through an edition) and handed to the product class,
// which keeps it for the life of the process; the terminal keeps its
// endpoint. Main thread.
#pragma once

#include "Trovix/Core/Terminal/TVXTerminal.h"

namespace trovix {

class TrovixTerminal : public TVXTerminal {
public:
    TrovixTerminal() = default;
    // initWithEndpoint:
    explicit TrovixTerminal(std::shared_ptr<TVXEndpoint> endpoint);

    // The current terminal: the product class's `currentTerminal` (nullptr
    // until the product class holds one).
    static std::shared_ptr<TVXTerminal> currentInstance();

    // Stores identifier and key, then sets the endpoint's gateway URL (no
    // endpoint, no URL). Called by the editions' constructors.
    void assignTerminalID(std::optional<std::string> terminalID, std::optional<std::string> terminalKey,
                          std::optional<std::string> gatewayURL);

    // Does nothing and never calls the handler; the editions replace it.
    void authenticate(TVXSuccessHandler handler) override;

    std::shared_ptr<TVXEndpoint> endpoint() const override { return endpoint_; }
    void setEndpoint(std::shared_ptr<TVXEndpoint> endpoint) override { endpoint_ = std::move(endpoint); }
    std::optional<std::string> terminalID() const override { return terminalID_; }
    void setTerminalID(std::optional<std::string> v) override { terminalID_ = std::move(v); }
    std::optional<std::string> terminalKey() const override { return terminalKey_; }
    void setTerminalKey(std::optional<std::string> v) override { terminalKey_ = std::move(v); }
    std::shared_ptr<TVXUser> user() const override { return user_; }
    void setUser(std::shared_ptr<TVXUser> v) override { user_ = std::move(v); }
    std::optional<platform::Date> authenticationExpiryDate() const override { return authenticationExpiryDate_; }
    void setAuthenticationExpiryDate(std::optional<platform::Date> v) override { authenticationExpiryDate_ = v; }

private:
    std::shared_ptr<TVXEndpoint> endpoint_;
    std::optional<std::string> terminalID_;
    std::optional<std::string> terminalKey_;
    std::shared_ptr<TVXUser> user_;
    std::optional<platform::Date> authenticationExpiryDate_;
};

}  // namespace trovix
