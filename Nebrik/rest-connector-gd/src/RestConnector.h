// The gateway operations the gateway SDK's connector listener runs: class
// operations that forward to the one installed implementation (the HTTPS
// connector, or a test's recording connector). Every operation but the
// health check is synchronous: it blocks its caller (the event runner) until
// the exchange ends. On failure it answers none (or false) and sets `error`
// to the gateway error record; on success it leaves `error` unset.
//
// Each operation takes the terminal whose fields the exchange reads (id,
// secret, currency, type, token, URL, token flags, integration token) and the
// request object as it was posted; an absent request object is the
// implementation's to refuse. With no implementation installed every
// operation fails with error 0 and "Gateway connector not installed", and
// the health check answers false without calling its completion.
//
// `install` is called once at start-up (or by a test); the installed
// implementation is read under a lock and kept alive for the call. Until
// something else is installed the HTTPS connector (RestConnectorHttps) is;
// `install(nullptr)` leaves none.
//
// The class also holds the connector's shared steps, on the HTTP layer of
// RestConnectorBase: the send step with its token rule and the error
// mapping that turns what an exchange left behind into the record.
#pragma once

#include "Nebrik/core-sdk/src/admin/RestConnectorBase.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovix {

class CoreRefund;
class CoreRefundResponse;
class CoreResponse;
class CoreReversal;
class CoreSale;
class CoreSaleResponse;
class CoreSecureCard;
class CoreSecureCardResponse;
class CoreSettings;
class CoreTerminal;
class CoreTerminalUpdate;
class CoreTransactionFilter;
class CoreTransactions;
class CoreUnreferencedRefund;
class CoreUpdate;
class GDJSONModel;

class RestConnector : public RestConnectorBase {
public:
    using Error = std::optional<RestConnectorError>;
    using Terminal = std::shared_ptr<CoreTerminal>;
    using Text = std::optional<std::string>;

    // What an installed connector provides; one operation per class operation
    // below, with the same arguments.
    class Implementation {
    public:
        virtual ~Implementation() = default;
        virtual std::shared_ptr<CoreSaleResponse> sendSale(const std::shared_ptr<CoreSale>& sale,
                                                           const Terminal& terminal, Error& error) = 0;
        virtual std::shared_ptr<CoreSecureCardResponse> requestSecureCard(const std::shared_ptr<CoreSecureCard>& card,
                                                                          const Terminal& terminal,
                                                                          const Text& operation, Error& error) = 0;
        virtual std::shared_ptr<CoreRefundResponse> requestUnreferencedRefund(
            const std::shared_ptr<CoreUnreferencedRefund>& refund, const Terminal& terminal, Error& error) = 0;
        virtual std::shared_ptr<CoreRefundResponse> requestReferencedRefund(const std::shared_ptr<CoreRefund>& refund,
                                                                            const Terminal& terminal,
                                                                            Error& error) = 0;
        virtual std::shared_ptr<CoreResponse> requestReversal(const std::shared_ptr<CoreReversal>& reversal,
                                                              const Terminal& terminal, Error& error) = 0;
        virtual Text login(const Text& schema, const Terminal& terminal, Error& error) = 0;
        virtual std::shared_ptr<CoreSettings> requestSettings(const Terminal& terminal, Error& error) = 0;
        virtual std::shared_ptr<CoreTransactions> requestTransactionList(
            const std::shared_ptr<CoreTransactionFilter>& filter, int page, const Terminal& terminal,
            Error& error) = 0;
        virtual bool updateTerminal(const std::shared_ptr<CoreTerminalUpdate>& update, const Terminal& terminal,
                                    Error& error) = 0;
        virtual std::shared_ptr<CoreResponse> updateTransaction(const std::shared_ptr<CoreUpdate>& update,
                                                                const Terminal& terminal,
                                                                const std::shared_ptr<platform::Dictionary>& data,
                                                                Error& error) = 0;
        virtual bool healthCheck(const std::string& baseUrl, int timeoutMilliseconds,
                                 std::function<void(bool)> completion) = 0;
    };

    static void install(std::shared_ptr<Implementation> implementation);
    static std::shared_ptr<Implementation> installed();

    // sendSale:withTerminal:error:
    static std::shared_ptr<CoreSaleResponse> sendSale(const std::shared_ptr<CoreSale>& sale, const Terminal& terminal,
                                                      Error& error);
    // requestSecureCard:withTerminal:operation:error: ("get", "register", "update", "remove")
    static std::shared_ptr<CoreSecureCardResponse> requestSecureCard(const std::shared_ptr<CoreSecureCard>& card,
                                                                     const Terminal& terminal, const Text& operation,
                                                                     Error& error);
    static std::shared_ptr<CoreRefundResponse> requestUnreferencedRefund(
        const std::shared_ptr<CoreUnreferencedRefund>& refund, const Terminal& terminal, Error& error);
    static std::shared_ptr<CoreRefundResponse> requestReferencedRefund(const std::shared_ptr<CoreRefund>& refund,
                                                                       const Terminal& terminal, Error& error);
    static std::shared_ptr<CoreResponse> requestReversal(const std::shared_ptr<CoreReversal>& reversal,
                                                         const Terminal& terminal, Error& error);
    // login:withTerminal:error: the hosted login page's URL.
    static Text login(const Text& schema, const Terminal& terminal, Error& error);
    // requestSettings:error:
    static std::shared_ptr<CoreSettings> requestSettings(const Terminal& terminal, Error& error);
    // requestTransactionList:page:withTerminal:error:
    static std::shared_ptr<CoreTransactions> requestTransactionList(const std::shared_ptr<CoreTransactionFilter>& filter,
                                                                    int page, const Terminal& terminal, Error& error);
    // updateTerminal:withTerminal:error: true when the gateway took the change.
    static bool updateTerminal(const std::shared_ptr<CoreTerminalUpdate>& update, const Terminal& terminal,
                               Error& error);
    // updateTransaction:withTerminal:andData:error: `data` is the whole event
    // record (read for an optional "scriptResult").
    static std::shared_ptr<CoreResponse> updateTransaction(const std::shared_ptr<CoreUpdate>& update,
                                                           const Terminal& terminal,
                                                           const std::shared_ptr<platform::Dictionary>& data,
                                                           Error& error);
    // healthCheck:withTimeout:completion: asynchronous; true once started.
    static bool healthCheck(const std::string& baseUrl, int timeoutMilliseconds, std::function<void(bool)> completion);

    // ---- the send step (RestConnector_Send.cpp)
    // doPost:::withError:andTerminal:withHeaderParams: signs and serialises
    // `message` (when given), applies the token rule and makes the exchange
    // below the terminal URL. A needed token that is missing sends nothing:
    // error 31 with the reply {"code": "G0004"}.
    static std::optional<platform::Value> doPost(const std::string& path, const std::string& method,
                                                 GDJSONModel* message, Error& error, const CoreTerminal& terminal,
                                                 const HeaderParameters* headers);
    // checkRequiredToken:withCoreTerminal:withError: the empty text when the
    // path needs no token (or its flag is off), the terminal's token when
    // needed and not empty, none when needed and missing. Never sets `error`.
    static Text checkRequiredToken(const std::string& path, const CoreTerminal& terminal, Error& error);

    // ---- the error mapping (RestConnector_ErrorMapping.cpp)
    // processException:withError:isRetrieveSettings: replaces `error` by the
    // gateway error record, by the error's code.
    static void processException(const std::optional<platform::Value>& reply, Error& error, bool isRetrieveSettings);
    // parseServerError:isRetrieveSettings: {"error", "message"} by the reply's
    // code (then message).
    static platform::Dictionary parseServerError(const platform::Value& reply, bool isRetrieveSettings);
    // returnErrorByMessage: {"error", "message"} by the reply's message.
    static platform::Dictionary returnErrorByMessage(const platform::Value& reply);
};

}  // namespace trovix
