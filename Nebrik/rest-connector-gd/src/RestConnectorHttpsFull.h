// The HTTPS connector with every gateway operation: the payment operations
// of RestConnectorHttps, plus the hosted login, the settings request, the
// terminal settings update, the transaction list and the health check.
//
// Login and settings make two exchanges in a row on the caller's queue: a
// temporary key ("security/temporaryKey/{terminal id}", the id encoded as
// one path segment), then the signed request that carries it as "apiKey".
// The temporary key, the authentication request key and the signed login
// page address are never logged. Every error of the settings request is
// reported as one of the "Incorrect settings" records.
//
// The transaction list signs its filter into the query (or, for a terminal
// that needs a reporting token, sends the token instead); every value in
// the query is encoded as one component, the digest is made of the values
// as they are.
//
// The health check is the one asynchronous operation: it returns true at
// once and completes on the HTTP client's worker queue with whether the
// gateway answered 200; the reply's body is never read.
//
// No state; the synchronous operations run on the gateway SDK's serial
// queue, one call at a time.
#pragma once

#include "Nebrik/rest-connector-gd/src/RestConnectorHttps.h"

#include <string>

namespace trovix {

class CoreTransactionFilter;

class RestConnectorHttpsFull : public RestConnectorHttps {
public:
    Text login(const Text& schema, const Terminal& terminal, Error& error) override;
    std::shared_ptr<CoreSettings> requestSettings(const Terminal& terminal, Error& error) override;
    std::shared_ptr<CoreTransactions> requestTransactionList(const std::shared_ptr<CoreTransactionFilter>& filter,
                                                             int page, const Terminal& terminal,
                                                             Error& error) override;
    bool updateTerminal(const std::shared_ptr<CoreTerminalUpdate>& update, const Terminal& terminal,
                        Error& error) override;
    bool healthCheck(const std::string& baseUrl, int timeoutMilliseconds,
                     std::function<void(bool)> completion) override;

    // The list's query ("?count…"), signed with the terminal's secret unless
    // the terminal needs a reporting token. `dateTime`, when given, is the
    // signing date-time (tests); otherwise the current one.
    static std::string transactionListQuery(const CoreTransactionFilter& filter, int page,
                                            const CoreTerminal& terminal,
                                            const std::optional<std::string>& dateTime = std::nullopt);
    // The health check's limit: the milliseconds in whole seconds, at least 1.
    static int healthCheckTimeoutSeconds(int timeoutMilliseconds);
};

}  // namespace trovix
