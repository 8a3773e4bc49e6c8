/*
 * Carries out login, settings, terminal update, transaction listing and a health check over the
 * gateway's REST paths. Login and settings first fetch a temporary key and put it into the request
 * that follows, so each makes two exchanges in a fixed order and stops if the first fails. The
 * listing sends no body: its filter, and a digest where one is needed, go into the URL. These
 * operations pass a failed exchange through processException and report it in error, while the
 * health check runs in the background and reports through its callback.
 */
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"

#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLAuthenticationRequest.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLConfigurationRequest.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalConfiguration.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalUpdate.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalUpdateResponse.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionList.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionListRequest.h"
#include "Platform/Network/HttpClient.h"
#include "Platform/Records/PercentEncoding.h"

#include <algorithm>
#include <chrono>

namespace trovix {

namespace {

// Keeps none as none, while an empty text becomes a field holding an empty text; nonEmpty below is
// the helper that treats the two alike.
GDJSONModel::Field textField(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::Value(*text);
}

// Builds a new account for each request from the terminal's identifier and type; a value the
// terminal lacks becomes an absent field.
std::shared_ptr<GDRLAccount> accountOf(const CoreTerminal& terminal) {
    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalId(textField(terminal.terminalId()));
    account->setTerminalType(textField(terminal.terminalType()));
    return account;
}

// The "key" text of a reply; none when it has none.
std::optional<std::string> keyOf(const std::optional<platform::Value>& reply) {
    if (!reply) return std::nullopt;
    // Each step may fail without raising an error: {"key": "abc"} gives "abc", while a reply that
    // is not an object, has no "key" or holds a number there gives none.
    const auto* object = reply->ifDictionary();
    const platform::Value* key = object ? object->get("key") : nullptr;
    if (!key || !key->ifText()) return std::nullopt;
    return *key->ifText();
}

// A temporary key for the terminal; the reply as it came (for the mapping
// of a failure, which the caller does).
std::optional<platform::Value> temporaryKey(const CoreTerminal& terminal, RestConnector::Error& error) {
    // The identifier is encoded as a single path segment, so reserved characters in it cannot
    // alter the path.
    const std::string path =
        "security/temporaryKey/" + platform::percentEncodePathSegment(terminal.terminalId().value_or(""));
    return RestConnector::doPost(path, "GET", nullptr, error, terminal, nullptr);
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

// Builds the address the user is sent to for signing in. It takes two exchanges: a temporary key
// is fetched and placed in the authentication request, and the key in that second reply goes into
// the redirect address. A failure in either ends the login with the mapped error and no address.
RestConnectorHttpsFull::Text RestConnectorHttpsFull::login(const Text& schema, const Terminal& terminal,
                                                           Error& error) {
    error.reset();
    if (!RestConnector::validateTerminal(terminal, true, error)) return std::nullopt;
    GDRLAuthenticationRequest request;
    request.setAccount(accountOf(*terminal));
    request.setSecret(terminal->secret());
    auto keyReply = temporaryKey(*terminal, error);
    if (error) {
        // temporaryKey leaves the error unmapped, so it is mapped here together with the reply it
        // came with.
        RestConnector::processException(keyReply, error, false);
        return std::nullopt;
    }
    // This is the key from the first reply; the one used for the redirect below comes from the
    // second.
    request.setApiKey(textField(keyOf(keyReply)));
    auto reply = RestConnector::doPost("security/authenticationRequest", "POST", &request, error, *terminal, nullptr);
    if (error) {
        RestConnector::processException(reply, error, false);
        return std::nullopt;
    }
    // Stores the address inside the request object, so this call must come before redirectURL() is
    // read.
    request.getRedirectUrl(terminal->getAuthorizationURL(), terminal->terminalId(), keyOf(reply), schema);
    return request.redirectURL();
}

// Fetches the terminal's settings in two exchanges, the temporary key and then "settings/get".
// Both share one reply variable and one error check, so a failure at either step is mapped in the
// same place.
std::shared_ptr<CoreSettings> RestConnectorHttpsFull::requestSettings(const Terminal& terminal, Error& error) {
    error.reset();
    if (!RestConnector::validateTerminal(terminal, true, error)) return nullptr;
    auto reply = temporaryKey(*terminal, error);
    if (!error) {
        GDRLConfigurationRequest request;
        request.setAccount(accountOf(*terminal));
        request.setSecret(terminal->secret());
        // The key must be read before the next line replaces reply with the settings reply.
        request.setApiKey(textField(keyOf(reply)));
        reply = RestConnector::doPost("settings/get", "POST", &request, error, *terminal, nullptr);
    }
    // At this point reply belongs to whichever exchange ran last: the key request if that failed,
    // otherwise the settings request.
    if (error) {
        RestConnector::processException(reply, error, true);
        return nullptr;
    }
    GDRLTerminalConfiguration configuration;
    // Without a reply the configuration stays as constructed and is still converted into a result.
    if (reply) configuration.deserialize(*reply);
    return GDRLParserUtil::parseTerminalConfiguration(configuration);
}

// Sends changed terminal settings in one exchange, without a temporary key. True means the
// exchange left no error.
bool RestConnectorHttpsFull::updateTerminal(const std::shared_ptr<CoreTerminalUpdate>& update,
                                            const Terminal& terminal, Error& error) {
    error.reset();
    if (!update) {
        error = RestConnectorError::withCode(
            RestConnectorError::kIncompleteCode,
            platform::Dictionary{{"error", platform::Value(kCoreErrorTypeMissingField)},
                                 {"message", platform::Value("Missing field: updateTerminal")}});
        return false;
    }
    if (!RestConnector::validateTerminal(terminal, true, error)) return false;
    GDRLTerminalUpdate request;
    // Fills the request in place from the caller's update; the account and secret are then set
    // from the terminal, so those two come from it and not from the update.
    GDRLParserUtil::parseCoreTerminalUpdate(*update, request);
    request.setAccount(accountOf(*terminal));
    request.setSecret(terminal->secret());
    auto reply = RestConnector::doPost("settings/update", "POST", &request, error, *terminal, nullptr);
    if (error) {
        RestConnector::processException(reply, error, false);
        return false;
    }
    GDRLTerminalUpdateResponse response;
    if (reply) response.deserialize(*reply);
    return true;
}

// Builds the query string for a listing, starting with "?". A count of 25, page 1 and state 0
// without dates gives "?count=25&page=1&open=true&closed=false&startdate&enddate", followed by the
// digest parameters unless the terminal requires a token for reporting.
std::string RestConnectorHttpsFull::transactionListQuery(const CoreTransactionFilter& filter, int page,
                                                         const CoreTerminal& terminal,
                                                         const std::optional<std::string>& dateTime) {
    auto encode = [](const std::string& text) { return platform::percentEncodeQueryComponent(text); };
    const int state = filter.state();
    // State 0 selects open, 1 closed and 2 both; another value leaves both flags false.
    const bool open = state == 0 || state == 2;
    const bool closed = state == 1 || state == 2;
    std::string query = "?";
    if (filter.resultsPerPage()) query += "count=" + std::to_string(*filter.resultsPerPage()) + "&page=";
    else query += "count&page=";
    query += std::to_string(page);
    query += std::string("&open=") + (open ? "true" : "false") + "&closed=" + (closed ? "true" : "false");
    const auto start = nonEmpty(filter.startDate());
    const auto end = nonEmpty(filter.endDate());
    const auto orderId = nonEmpty(filter.orderId());
    // An absent or empty date keeps its bare name in the query, whereas an absent or empty order
    // id is left out altogether.
    query += start ? "&startdate=" + encode(*start) : std::string("&startdate");
    query += end ? "&enddate=" + encode(*end) : std::string("&enddate");
    if (orderId) query += "&orderId=" + encode(*orderId);
    // A terminal that requires a token for reporting gets no digest, so the query is complete
    // here.
    if (terminal.requiresTokenForReporting().value_or(false)) return query;

    // This request is never sent. It gathers the filter values, the page and the secret so that
    // calcHash can work out the digest for the URL.
    GDRLTransactionListRequest request;
    request.setStartDate(textField(filter.startDate()));
    request.setEndDate(textField(filter.endDate()));
    request.setOrderId(textField(filter.orderId()));
    request.setBatchState(state);
    if (filter.resultsPerPage()) request.setCount(platform::Value(*filter.resultsPerPage()));
    request.setPage(platform::Value(static_cast<std::int64_t>(page)));
    request.setSecret(terminal.secret());
    // A given dateTime has to be set before the hash is calculated; without one, the request's own
    // value is used.
    if (dateTime) request.setDateTime(platform::Value(*dateTime));
    request.calcHash();
    // An absent or non-text field becomes an empty text, so its parameter appears with an empty
    // value.
    auto text = [](const GDJSONModel::Field& field) {
        return field && field->ifText() ? *field->ifText() : std::string();
    };
    const auto& hash = request.hash();
    query += "&digest=" + encode(hash ? text(hash->digest()) : std::string());
    query += "&messageDigestAlgorithm=" + encode(hash ? text(hash->messageDigestAlgorithm()) : std::string());
    // Read from the same request that was hashed, so the digest and the time sent with it come
    // from one object.
    query += "&dateTime=" + encode(text(request.dateTime()));
    return query;
}

// Fetches one page of transactions with a GET. Unlike the other operations it checks for the
// terminal and its identifier by itself and does not run the full terminal validation on the given
// terminal.
std::shared_ptr<CoreTransactions> RestConnectorHttpsFull::requestTransactionList(
    const std::shared_ptr<CoreTransactionFilter>& filter, int page, const Terminal& terminal, Error& error) {
    error.reset();
    if (!terminal || !terminal->terminalId()) {
        // Nothing would answer the request otherwise: the missing identifier's error.
        RestConnector::validateTerminal(nullptr, true, error);
        return nullptr;
    }
    // A null filter is treated as a default-constructed one, shared by all calls and never
    // changed.
    static const CoreTransactionFilter kNoFilter;
    const CoreTransactionFilter& used = filter ? *filter : kNoFilter;
    const std::string path = "reporting/list/" +
                             platform::percentEncodePathSegment(*terminal->terminalId()) +
                             transactionListQuery(used, page, *terminal);
    auto reply = RestConnector::doPost(path, "GET", nullptr, error, *terminal, nullptr);
    if (error) {
        RestConnector::processException(reply, error, false);
        return nullptr;
    }
    GDRLTransactionList list;
    // Without a reply the list stays empty, and the caller still gets a transactions object and
    // not null.
    if (reply) list.deserialize(*reply);
    auto transactions = std::make_shared<CoreTransactions>();
    transactions->deserialize(list);
    return transactions;
}

// Division drops the remainder: 2500 gives 2, while 999 gives 0 and is raised to 1. Zero and
// negative input also give 1.
int RestConnectorHttpsFull::healthCheckTimeoutSeconds(int timeoutMilliseconds) {
    // Whole seconds, but never 0: the HTTP layer would take that as no limit.
    return std::max(1, timeoutMilliseconds / 1000);
}

// Starts a background GET and returns without giving the result. True means the check was started;
// whether the gateway is healthy comes through the completion.
bool RestConnectorHttpsFull::healthCheck(const std::string& baseUrl, int timeoutMilliseconds,
                                         std::function<void(bool)> completion) {
    platform::HttpRequest request;
    // The path is joined on directly, so baseUrl has to end with a slash.
    request.url = baseUrl + "common/healthCheck";
    request.method = platform::HttpMethod::Get;
    request.timeout = std::chrono::seconds(healthCheckTimeoutSeconds(timeoutMilliseconds));
    // The handler takes ownership of the completion, because it may run after this function has
    // returned.
    platform::HttpClient::current()->sendInBackground(
        std::move(request), [completion = std::move(completion)](platform::HttpOutcome outcome) {
            // The error and the presence of a response are tested before the status is read. Only
            // status 200 counts as healthy; a 204, for example, does not.
            const bool healthy = !outcome.error && outcome.response && outcome.response->statusCode == 200;
            // An empty completion is allowed; the result is then dropped.
            if (completion) completion(healthy);
        });
    return true;
}

}  // namespace trovix
