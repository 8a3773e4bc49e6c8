// The interface of a gateway connection: it authenticates the terminal and
// submits transactions. `TrovixEndpoint` is the base class; the gateway
// edition and the reader bridge derive from it.
//
// Contract of `submitTransaction`: every call ends with exactly one call of
// the handler, with (response, nothing) or (response or nothing, error). A
// transaction type the endpoint does not send is answered at once with the
// catalogue's `transactionTypeNotSupportedError` (11009), and reported by
// `supportsTransactionType` so that workflows can refuse it before they
// submit. Used on the main thread; the handler runs on the thread the
// implementation names (the main thread for the editions).
#pragma once

#include "Platform/Records/Value.h"
#include "Trovix/Core/Components/TVXHandlers.h"
#include "Trovix/Core/Utilities/TVXTransactionTypes.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXTransaction;

class TVXEndpoint : public platform::Object {
public:
    ~TVXEndpoint() override;

    virtual void submitTransaction(std::shared_ptr<TVXTransaction> transaction, TVXGatewayResultHandler handler) = 0;
    // The gateway base URL, a setting the host app passes at start-up.
    virtual std::optional<std::string> gatewayUrl() const = 0;
    virtual void setGatewayUrl(std::optional<std::string> url) = 0;

    // Optional: authenticates the terminal; the base ignores it.
    virtual void authenticateTerminal(TVXSuccessHandler) {}
    // Whether `submitTransaction` sends transactions of this type; every type
    // unless an implementation says otherwise.
    virtual bool supportsTransactionType(TVXTransactionType) const { return true; }
};

}  // namespace trovix
