/*
 * Carries out the gateway requests: each request event becomes a RestConnector call, and its
 * outcome is posted as a new event on the terminal's queue. handle checks the record, makes the
 * call and posts the answer before it returns, with sales and terminal updates moved to runSale
 * and runTerminalUpdate. Two terminals are involved: the one in the event's record is used for the
 * gateway call, while the one bound with setTerminal receives the answers. Failures go through
 * processException and become ERROR events. The mutex guards the two URLs and the weak terminal
 * reference, and is not held during a gateway call.
 */
#include "Nebrik/core-sdk/src/sdk/listener/RestConnectorListener.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/event/CoreRequestType.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"

#include <typeinfo>

namespace trovix {

namespace {

using Data = platform::Dictionary;

void debug(const std::string& line) { CoreLogger::singleton().log(line); }

template <class T>
std::shared_ptr<T> objectOf(const Data& data, const char* key) {
    // Null when the lookup finds no such object, which the request cases report as a missing
    // field.
    return data.object<T>(key).valueOr(nullptr);
}

// The debug text of each request event.
const char* requestName(int number) {
    // Also serves as the list of requests that must carry a terminal: handle demands coreTerminal
    // for every number named here. A new request case needs an entry, or it would run without that
    // check.
    switch (number) {
    case CoreRequestType::SALE: return "SALE";
    case CoreRequestType::SECURE_CARD: return "SECURE_CARD";
    case CoreRequestType::REFUND: return "REFUND";
    case CoreRequestType::LOGIN_REQUIRED: return "LOGIN_REQUIRED";
    case CoreRequestType::LIST_TRANSACTIONS: return "LIST_TRANSACTIONS";
    case CoreRequestType::RETRIEVE_SETTINGS: return "RETRIEVE_SETTINGS";
    case CoreRequestType::UPDATE_TRANSACTION: return "UPDATE_TRANSACTION";
    case CoreRequestType::TERMINAL_UPDATE: return "TERMINAL_UPDATE";
    case CoreRequestType::TRANSACTION_REVERSAL: return "TRANSACTION_REVERSAL";
    default: return nullptr;
    }
}

Data settingsRecord(const std::shared_ptr<CoreSettings>& settings) {
    // Without settings the record stays empty instead of holding a null object; innerSettings in
    // the terminal listener reads either form.
    Data inner;
    if (settings) inner.set("settings", platform::Value(settings));
    return inner;
}

}  // namespace

RestConnectorListener::RestConnectorListener() { debug(std::string(LOG_NAME) + "Initing connector!"); }

void RestConnectorListener::updateUrl(const std::string& base) {
    std::lock_guard<std::mutex> guard(lock_);
    // Both addresses change under one lock. The base should come without a trailing slash: "B"
    // gives "B/terminal/" and "B/authentication", while "B/" would give "B//terminal/".
    url_ = base + "/terminal/";
    authUrl_ = base + "/authentication";
}

std::optional<std::string> RestConnectorListener::url() const {
    std::lock_guard<std::mutex> guard(lock_);
    return url_;
}

std::optional<std::string> RestConnectorListener::auth_url() const {
    std::lock_guard<std::mutex> guard(lock_);
    return authUrl_;
}

std::shared_ptr<GDRLTerminal> RestConnectorListener::terminal() const {
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a strong reference, or null once the terminal is gone, so a caller can use the
    // terminal after the lock is released.
    return terminal_.lock();
}

void RestConnectorListener::setTerminal(const std::shared_ptr<GDRLTerminal>& terminal) {
    std::lock_guard<std::mutex> guard(lock_);
    terminal_ = terminal;
}

void RestConnectorListener::post(int number, Data data) {
    // The lock is taken inside terminal() and released before the event is queued. Callers must
    // not hold it themselves, as the mutex is not recursive. With no terminal left the answer is
    // dropped.
    if (auto owner = terminal()) owner->sendToQueue(number, std::make_shared<Data>(std::move(data)));
}

void RestConnectorListener::processException(const std::optional<RestConnectorError>& error) {
    // Reached from runTerminalUpdate when the gateway call reports a refusal without an error. The
    // ERROR event then carries no record.
    if (!error) {
        debug("ERROR sent : ");
        if (auto owner = terminal()) owner->sendToQueue(CoreRequestType::ERROR, nullptr);
        return;
    }
    debug("ERROR sent : " + error->message().value_or(std::string()));
    // The error's own record becomes the event's record; the host's fan-out reads "error" and
    // "message" from it and also passes it on whole.
    post(CoreRequestType::ERROR, error->userInfo());
}

// Reports a bad request along the same path as a gateway error, before any gateway call is made.
// Returning void lets the cases end with a single return statement.
void RestConnectorListener::missingField(const std::string& key) {
    processException(RestConnectorError(kCoreErrorTypeMissingField, "Missing field: " + key));
}

void RestConnectorListener::handle(const std::shared_ptr<GDRLEvent>& event) {
    debug(std::string(LOG_NAME) + "handle");
    const int number = event->requestType();
    if (const char* name = requestName(number)) debug(std::string(LOG_NAME) + name);
    static const Data kEmpty;
    const Data& data = event->eventData() ? *event->eventData() : kEmpty;

    auto terminal = objectOf<GDRLTerminal>(data, "coreTerminal");
    // Checked once for all named requests, so the cases and both run methods use the terminal
    // without testing it. Other events pass without a terminal and end in the default case.
    if (requestName(number) && !terminal) {
        missingField("coreTerminal");
        return;
    }
    // Filled in by the RestConnector calls. Each case tests it before looking at the result, so an
    // error and an answer are not both posted.
    RestConnector::Error error;
    switch (number) {
    case CoreRequestType::SALE:
        runSale(data);
        return;
    case CoreRequestType::SECURE_CARD: {
        auto card = objectOf<CoreSecureCard>(data, "coreSecureCard");
        // A merchantReference alone is enough: a card holding just that reference is built. A
        // coreSecureCard object in the record takes precedence.
        if (!card && data.text("merchantReference").isFound()) {
            card = std::make_shared<CoreSecureCard>();
            card->setMerchantReference(data.textOr("merchantReference"));
        }
        if (!card) return missingField("coreSecureCard");
        auto operation = data.text("operation");
        // An absent operation is passed as nullopt, which keeps it apart from an empty text.
        auto result = RestConnector::requestSecureCard(
            card, terminal, operation.isFound() ? std::optional<std::string>(operation.valueOr({})) : std::nullopt,
            error);
        if (error) return processException(error);
        Data out;
        // The response event is posted even without a result, just without the key, so the host
        // still gets its call, with null. The refund, update and reversal cases do the same.
        if (result) out.set("coreSecureCardResponse", platform::Value(result));
        post(CoreRequestType::SECURE_CARD_RESPONSE, std::move(out));
        return;
    }
    case CoreRequestType::REFUND: {
        std::shared_ptr<CoreRefundResponse> result;
        // Only the key's presence counts, not its value. It picks both the expected refund type
        // and the gateway call, so a referenced refund under this key is reported as missing.
        if (data.contains("unreferenced")) {
            auto refund = objectOf<CoreUnreferencedRefund>(data, "refund");
            if (!refund) return missingField("refund");
            result = RestConnector::requestUnreferencedRefund(refund, terminal, error);
        } else {
            auto refund = objectOf<CoreRefund>(data, "refund");
            if (!refund) return missingField("refund");
            result = RestConnector::requestReferencedRefund(refund, terminal, error);
        }
        if (error) return processException(error);
        Data out;
        if (result) out.set("response", platform::Value(result));
        post(CoreRequestType::REFUND_RESPONSE, std::move(out));
        return;
    }
    case CoreRequestType::LOGIN_REQUIRED: {
        auto schema = data.text("schema");
        if (!schema.isFound()) return missingField("schema");
        auto result = RestConnector::login(schema.valueOr({}), terminal, error);
        if (error) return processException(error);
        // Unlike the card and refund cases, no event follows when the call gives neither an error
        // nor a result; the transaction list behaves the same.
        if (result) post(CoreRequestType::LOGIN_URL, Data{{"url", platform::Value(*result)}});
        return;
    }
    case CoreRequestType::LIST_TRANSACTIONS: {
        auto filter = objectOf<CoreTransactionFilter>(data, "filter");
        if (!filter) return missingField("filter");
        // A request without a page number asks for page 0.
        const int page = static_cast<int>(data.signedInteger("page").valueOr(0));
        auto result = RestConnector::requestTransactionList(filter, page, terminal, error);
        if (error) return processException(error);
        if (result) post(CoreRequestType::TRANSACTION_LIST, Data{{"transactions", platform::Value(result)}});
        return;
    }
    case CoreRequestType::RETRIEVE_SETTINGS: {
        auto result = RestConnector::requestSettings(terminal, error);
        if (error) return processException(error);
        // Goes to the terminal listener rather than straight to the host. The outer "settings" key
        // selects its store-and-announce branch, and the settings object sits one level deeper
        // under the same name.
        post(CoreRequestType::SETTINGS_RECEIVED, Data{{"settings", platform::Value(settingsRecord(result))}});
        return;
    }
    case CoreRequestType::UPDATE_TRANSACTION: {
        auto update = objectOf<CoreUpdate>(data, "coreUpdate");
        if (!update) return missingField("coreUpdate");
        // The call receives the whole request record besides the update object. The pointer is not
        // null here, because coreTerminal was already found in that record.
        auto result = RestConnector::updateTransaction(update, terminal, event->eventData(), error);
        if (error) return processException(error);
        Data out;
        if (result) out.set("updateResponse", platform::Value(result));
        post(CoreRequestType::UPDATE_RESPONSE, std::move(out));
        return;
    }
    case CoreRequestType::TERMINAL_UPDATE:
        runTerminalUpdate(data);
        return;
    case CoreRequestType::TRANSACTION_REVERSAL: {
        auto reversal = objectOf<CoreReversal>(data, "reversal");
        if (!reversal) return missingField("reversal");
        auto result = RestConnector::requestReversal(reversal, terminal, error);
        if (error) return processException(error);
        Data out;
        if (result) out.set("reversal", platform::Value(result));
        post(CoreRequestType::REVERSAL_RESPONSE, std::move(out));
        return;
    }
    default:
        return;
    }
}

void RestConnectorListener::runSale(const Data& data) {
    auto sale = objectOf<CoreSale>(data, "sale");
    // Not null, since handle has already refused a sale without a terminal.
    auto terminal = objectOf<GDRLTerminal>(data, "coreTerminal");
    if (!sale) return missingField("sale");
    if (terminal->offlineSdkMode()) {
        // No gateway call while offline: a swiped sale is handed back to be
        // kept for later, anything else is refused.
        if (auto track = std::dynamic_pointer_cast<CoreSaleTrack>(sale)) {
            // Stamped now, so the sale keeps the time it was made even if it is sent much later.
            track->setDateTime(CoreUtil::getFormattedDateTime());
            // The terminal travels along because the fan-out needs it to tell the plug-in that the
            // sale went offline.
            post(CoreRequestType::OFFLINE_SALE, Data{{"offlineRequest", platform::Value(track)},
                                                     {"coreTerminal", platform::Value(terminal)}});
        } else {
            // Built by hand with the two keys the host's fan-out reads, as no gateway call was
            // made that could supply an error record.
            post(CoreRequestType::ERROR,
                 Data{{"error", platform::Value(static_cast<std::int64_t>(kCoreErrorTypeOfflineInputMethod))},
                      {"message", platform::Value("Terminal offline. Input method not supported.")}});
        }
        return;
    }
    RestConnector::Error error;
    auto result = RestConnector::sendSale(sale, terminal, error);
    if (error) return processException(error);
    Data out;
    if (result) out.set("response", platform::Value(result));
    const CoreSale& object = *sale;
    // typeid compares the exact runtime type, so a class derived from CoreSaleKeyed does not
    // match, unlike with a dynamic cast. Keyed and delayed-authorisation sales are posted as
    // TRANSACTION_FINISHED, which goes to the host even while a reader is connected and is not
    // forwarded to the plug-in.
    if (typeid(object) == typeid(CoreSaleKeyed) || sale->isDelayedAuthEnabled()) {
        post(CoreRequestType::TRANSACTION_FINISHED, std::move(out));
    } else {
        // The fan-out uses this to see whether a reader is connected, in which case it leaves the
        // result to the plug-in. Without it the host would be called as well.
        out.set("coreTerminal", platform::Value(terminal));
        post(CoreRequestType::SALE_RESPONSE, std::move(out));
    }
}

// A change the gateway took is announced (message 19), then the settings
// are fetched again for the terminal listener to store; a failed refresh
// posts nothing more.
void RestConnectorListener::runTerminalUpdate(const Data& data) {
    auto terminal = objectOf<GDRLTerminal>(data, "coreTerminal");
    auto update = objectOf<CoreTerminalUpdate>(data, "updateTerminal");
    if (!update) return missingField("updateTerminal");
    RestConnector::Error error;
    const bool accepted = RestConnector::updateTerminal(update, terminal, error);
    // A refusal without an error also ends here, as an ERROR event with no record.
    if (error || !accepted) return processException(error);
    post(CoreRequestType::MESSAGE, Data{{"message", platform::Value(static_cast<std::int64_t>(19))}});
    // Kept apart from the first error: by now the change is accepted and announced, so a failed
    // refresh must not be reported as a failed update.
    RestConnector::Error refreshError;
    auto settings = RestConnector::requestSettings(terminal, refreshError);
    if (refreshError) return;
    // The "terminalUpdateResponse" key, in place of "settings", makes the terminal listener store
    // the settings without sending SETTINGS_RETRIEVED to the host.
    post(CoreRequestType::SETTINGS_RECEIVED,
         Data{{"terminalUpdateResponse", platform::Value(settingsRecord(settings))}});
}

}  // namespace trovix
