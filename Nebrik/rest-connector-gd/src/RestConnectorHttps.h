// The HTTPS connector: the payment operations behind RestConnector's class
// operations (sale, referenced and unreferenced refund, reversal, stored
// cards, transaction update). Each checks the terminal, converts the
// request into its wire message, signs and sends it, and converts the reply
// into a response object, or leaves the gateway error record in `error`;
// the error is set exactly when no result comes back. Nothing is retried.
//
// The login, settings, terminal update, transaction list and health check
// are not offered here yet: they fail with error 0 (the health check answers
// false).
//
// No state; runs on the gateway SDK's serial queue, one call at a time, each
// blocking it for its exchange. The caller's request objects are used only
// during the call; a keyed sale's card number and security code are masked
// after a successful sale.
#pragma once

#include "Nebrik/rest-connector-gd/src/RestConnector.h"

namespace trovix {

class RestConnectorHttps : public RestConnector::Implementation {
public:
    using Error = RestConnector::Error;
    using Terminal = RestConnector::Terminal;
    using Text = RestConnector::Text;

    std::shared_ptr<CoreSaleResponse> sendSale(const std::shared_ptr<CoreSale>& sale, const Terminal& terminal,
                                               Error& error) override;
    std::shared_ptr<CoreSecureCardResponse> requestSecureCard(const std::shared_ptr<CoreSecureCard>& card,
                                                              const Terminal& terminal, const Text& operation,
                                                              Error& error) override;
    std::shared_ptr<CoreRefundResponse> requestUnreferencedRefund(const std::shared_ptr<CoreUnreferencedRefund>& refund,
                                                                  const Terminal& terminal, Error& error) override;
    std::shared_ptr<CoreRefundResponse> requestReferencedRefund(const std::shared_ptr<CoreRefund>& refund,
                                                                const Terminal& terminal, Error& error) override;
    std::shared_ptr<CoreResponse> requestReversal(const std::shared_ptr<CoreReversal>& reversal,
                                                  const Terminal& terminal, Error& error) override;
    Text login(const Text& schema, const Terminal& terminal, Error& error) override;
    std::shared_ptr<CoreSettings> requestSettings(const Terminal& terminal, Error& error) override;
    std::shared_ptr<CoreTransactions> requestTransactionList(const std::shared_ptr<CoreTransactionFilter>& filter,
                                                             int page, const Terminal& terminal,
                                                             Error& error) override;
    bool updateTerminal(const std::shared_ptr<CoreTerminalUpdate>& update, const Terminal& terminal,
                        Error& error) override;
    std::shared_ptr<CoreResponse> updateTransaction(const std::shared_ptr<CoreUpdate>& update,
                                                    const Terminal& terminal,
                                                    const std::shared_ptr<platform::Dictionary>& data,
                                                    Error& error) override;
    bool healthCheck(const std::string& baseUrl, int timeoutMilliseconds,
                     std::function<void(bool)> completion) override;

    // The mask a keyed sale's card number gets after a successful sale.
    static constexpr const char* kCardNumberMask = "####********####";
};

}  // namespace trovix
