// A gateway connector for tests, installed in place of the HTTPS one: it
// records every call (operation name, request object, terminal, page,
// operation text, event record) and answers from a per-operation script of
// results, error records or nothing. `duringCall` runs inside a call, as a
// host acting while a gateway request is under way would (a cancel during a
// sale). Unscripted calls answer nothing without an error (false for the
// terminal update). Used on the runner's queue; read by the test after the
// scheduler has run.
#pragma once

#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trovix::test {

// Each gateway operation packs its arguments into a Call and passes it to take(), which records it
// and picks the scripted answer; the operation then turns that Value into its own return type. The
// operation names are plain strings shared by the script and the records, so a test must script
// with the method's exact name.
class RecordingRestConnector : public RestConnector::Implementation {
public:
    using Error = RestConnector::Error;
    using Terminal = RestConnector::Terminal;
    using Text = RestConnector::Text;

    // The request is held by shared pointer, not copied: if the caller changes the object after
    // the call, the record shows the changed state.
    struct Call {
        std::string operation;
        std::shared_ptr<platform::Object> request;
        RestConnector::Terminal terminal;
        // Stays 0 except for requestTransactionList, which stores the page asked for.
        int page = 0;
        // Holds the operation of requestSecureCard, the schema of login or the base URL of
        // healthCheck, and stays empty for the other operations.
        std::optional<std::string> text;
        // Filled by updateTransaction alone, with the dictionary passed beside the request.
        std::shared_ptr<platform::Dictionary> data;
    };
    // A result (an object, a text or a boolean), an error record, or neither.
    struct Answer {
        platform::Value result;
        std::optional<RestConnectorError> error;
    };

    // The connector is shared between the caller and RestConnector, so the test can go on
    // scripting and reading it after installing. The earlier connector is not put back here.
    static std::shared_ptr<RecordingRestConnector> install() {
        auto connector = std::make_shared<RecordingRestConnector>();
        RestConnector::install(connector);
        return connector;
    }
    ~RecordingRestConnector() override = default;

    // Answers queue up per operation and are used in order, once each. With two answers scripted
    // for "sendSale", the first sale gets the first, the second sale the second, and a third sale
    // gets nothing.
    void answer(const std::string& operation, platform::Value result) {
        script_[operation].push_back(Answer{std::move(result), std::nullopt});
    }
    // Goes into the same queue as answer(), so failures and results can be mixed: fail() followed
    // by answer() makes the first call fail and the next one succeed.
    void fail(const std::string& operation, CoreErrorType error, std::optional<std::string> message) {
        script_[operation].push_back(Answer{platform::Value(), RestConnectorError(error, std::move(message))});
    }
    // Gives the names in call order, repeats included, which lets a test compare the whole
    // sequence at once.
    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.operation);
        return names;
    }

    std::vector<Call> calls;
    // May be left empty. When set, it runs for every operation that goes through take(), so a hook
    // meant for one of them has to look at the call's operation name.
    std::function<void(const Call&)> duringCall;

    std::shared_ptr<CoreSaleResponse> sendSale(const std::shared_ptr<CoreSale>& sale, const Terminal& terminal,
                                               Error& error) override {
        return take("sendSale", makeCall("sendSale", sale, terminal), error).objectAs<CoreSaleResponse>();
    }
    std::shared_ptr<CoreSecureCardResponse> requestSecureCard(const std::shared_ptr<CoreSecureCard>& card,
                                                              const Terminal& terminal, const Text& operation,
                                                              Error& error) override {
        Call call = makeCall("requestSecureCard", card, terminal);
        // The text must be set before take(), which copies the call into the records and runs the
        // hook straight away.
        call.text = operation;
        return take("requestSecureCard", call, error).objectAs<CoreSecureCardResponse>();
    }
    std::shared_ptr<CoreRefundResponse> requestUnreferencedRefund(const std::shared_ptr<CoreUnreferencedRefund>& refund,
                                                                  const Terminal& terminal, Error& error) override {
        // Both kinds of refund return the same response type but have separate script queues, so
        // an answer scripted for one is not used up by the other.
        return take("requestUnreferencedRefund", makeCall("requestUnreferencedRefund", refund, terminal), error)
            .objectAs<CoreRefundResponse>();
    }
    std::shared_ptr<CoreRefundResponse> requestReferencedRefund(const std::shared_ptr<CoreRefund>& refund,
                                                                const Terminal& terminal, Error& error) override {
        return take("requestReferencedRefund", makeCall("requestReferencedRefund", refund, terminal), error)
            .objectAs<CoreRefundResponse>();
    }
    std::shared_ptr<CoreResponse> requestReversal(const std::shared_ptr<CoreReversal>& reversal,
                                                  const Terminal& terminal, Error& error) override {
        return take("requestReversal", makeCall("requestReversal", reversal, terminal), error).objectAs<CoreResponse>();
    }
    Text login(const Text& schema, const Terminal& terminal, Error& error) override {
        Call call = makeCall("login", nullptr, terminal);
        call.text = schema;
        const platform::Value result = take("login", call, error);
        // A result that is not text, the empty one of an unscripted call included, gives no login
        // address.
        if (const std::string* text = result.ifText()) return *text;
        return std::nullopt;
    }
    std::shared_ptr<CoreSettings> requestSettings(const Terminal& terminal, Error& error) override {
        return take("requestSettings", makeCall("requestSettings", nullptr, terminal), error).objectAs<CoreSettings>();
    }
    std::shared_ptr<CoreTransactions> requestTransactionList(const std::shared_ptr<CoreTransactionFilter>& filter,
                                                             int page, const Terminal& terminal,
                                                             Error& error) override {
        Call call = makeCall("requestTransactionList", filter, terminal);
        call.page = page;
        return take("requestTransactionList", call, error).objectAs<CoreTransactions>();
    }
    bool updateTerminal(const std::shared_ptr<CoreTerminalUpdate>& update, const Terminal& terminal,
                        Error& error) override {
        const platform::Value result = take("updateTerminal", makeCall("updateTerminal", update, terminal), error);
        // ifBool() gives a pointer, so a missing answer and a scripted false both end as false; a
        // test that needs to tell them apart has to look at the error.
        const bool* accepted = result.ifBool();
        return accepted && *accepted;
    }
    std::shared_ptr<CoreResponse> updateTransaction(const std::shared_ptr<CoreUpdate>& update,
                                                    const Terminal& terminal,
                                                    const std::shared_ptr<platform::Dictionary>& data,
                                                    Error& error) override {
        Call call = makeCall("updateTransaction", update, terminal);
        call.data = data;
        return take("updateTransaction", call, error).objectAs<CoreResponse>();
    }
    // Bypasses take(): the call is recorded, but no script is read, the hook does not run and the
    // callback is never called. A caller that waits for the outcome would wait in vain; the
    // returned true says just that the check was accepted.
    bool healthCheck(const std::string& baseUrl, int, std::function<void(bool)>) override {
        Call call = makeCall("healthCheck", nullptr, nullptr);
        call.text = baseUrl;
        calls.push_back(call);
        return true;
    }

private:
    // Sets the fields that the operations have in common; page, text and data keep their defaults
    // until the operation fills them.
    static Call makeCall(const std::string& operation, std::shared_ptr<platform::Object> request,
                         const Terminal& terminal) {
        Call call;
        call.operation = operation;
        call.request = std::move(request);
        call.terminal = terminal;
        return call;
    }
    // The order matters: the call is recorded first, so the hook already finds it in the list, and
    // the script is read after the hook, so an answer the hook adds can serve this same call.
    platform::Value take(const std::string& operation, Call call, Error& error) {
        calls.push_back(call);
        // The hook gets a reference into the vector, which holds only until another call is
        // recorded; a hook that calls the connector again must copy what it needs first.
        if (duringCall) duringCall(calls.back());
        // Indexing creates an empty queue for an operation that was not scripted, so that case
        // needs no separate lookup.
        auto& answers = script_[operation];
        if (answers.empty()) return platform::Value();
        // Taken out before pop_front(), which destroys the front element.
        Answer next = std::move(answers.front());
        answers.pop_front();
        // The caller's error is written only for a scripted failure. A success or an unscripted
        // call leaves it as it was, so an earlier error held in the same variable stays there.
        if (next.error) error = next.error;
        return next.result;
    }

    std::map<std::string, std::deque<Answer>> script_;
};

}  // namespace trovix::test
