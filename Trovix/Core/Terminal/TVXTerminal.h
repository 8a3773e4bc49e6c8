// The interface of the SDK's identity towards a payment gateway: its
// endpoint, its credentials and the logged-in user. The product class keeps
// the one current terminal for the life of the process; every part of the
// SDK reaches it through `Trovix::currentTerminal()` (or
// `TrovixTerminal::currentInstance()`).
//
// `TrovixTerminal` is the base class; the gateway edition and the reader
// bridge derive from it. The optional operations answer nothing and ignore
// what they are given unless an implementation replaces them. Used on the
// main thread.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Records/Value.h"
#include "Trovix/Core/Components/TVXHandlers.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXEndpoint;
class TVXUser;

class TVXTerminal : public platform::Object {
public:
    ~TVXTerminal() override;

    // Authenticates the terminal with its gateway and reports through the handler.
    virtual void authenticate(TVXSuccessHandler handler) = 0;
    virtual std::shared_ptr<TVXEndpoint> endpoint() const = 0;
    virtual void setEndpoint(std::shared_ptr<TVXEndpoint> endpoint) = 0;

    // Optional.
    virtual std::optional<std::string> terminalID() const { return std::nullopt; }
    virtual void setTerminalID(std::optional<std::string>) {}
    // A secret: never logged.
    virtual std::optional<std::string> terminalKey() const { return std::nullopt; }
    virtual void setTerminalKey(std::optional<std::string>) {}
    virtual std::shared_ptr<TVXUser> user() const { return nullptr; }
    virtual void setUser(std::shared_ptr<TVXUser>) {}
    virtual std::optional<platform::Date> authenticationExpiryDate() const { return std::nullopt; }
    virtual void setAuthenticationExpiryDate(std::optional<platform::Date>) {}
};

}  // namespace trovix
