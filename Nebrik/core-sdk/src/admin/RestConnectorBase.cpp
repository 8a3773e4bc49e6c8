/*
 * Sends one gateway request synchronously and sorts its outcome into a reply, an error or both.
 * doRequest builds the headers, sends through the shared HTTP client, parses the body as JSON and
 * then judges the content before the HTTP status. Callers must therefore look at the error as well
 * as the returned value, since a failed transfer also returns a dictionary. validateTerminal is a
 * separate check of a terminal's settings, and doRequest doesn't call it. The time-out is shared
 * by the whole process; other request data arrives as arguments.
 */
#include "Nebrik/core-sdk/src/admin/RestConnectorBase.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"
#include "Platform/Network/HttpClient.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

namespace trovix {

namespace {

// Atomic, so one thread may change the time-out while others build requests. It holds the bare
// tick count of platform::Duration and starts at 30 seconds.
std::atomic<platform::Duration::rep>& timeoutSetting() {
    static std::atomic<platform::Duration::rep> setting{
        std::chrono::duration_cast<platform::Duration>(std::chrono::seconds(30)).count()};
    return setting;
}

void debug(const std::string& line) { CoreLogger::singleton().log(line); }

// The header uses dots where the constant has underscores: "1_2_3" would go out as "1.2.3".
std::string sdkVersionHeader() {
    std::string version = RestConnectorBase::kSdkVersion;
    std::replace(version.begin(), version.end(), '_', '.');
    return version;
}

// An empty value is left out like an absent one, so no blank header is sent.
void addIfSet(platform::HttpHeaderList& headers, const char* name, const std::optional<std::string>& value) {
    if (value && !value->empty()) headers.emplace_back(name, *value);
}

// Matches exact upper-case names; anything else gives no method, and doRequest then fails without
// sending.
std::optional<platform::HttpMethod> methodOf(const std::string& method) {
    if (method == "GET") return platform::HttpMethod::Get;
    if (method == "POST") return platform::HttpMethod::Post;
    if (method == "PUT") return platform::HttpMethod::Put;
    if (method == "DELETE") return platform::HttpMethod::Delete;
    return std::nullopt;
}

// Used for a reply that was read but reports a failure. The text is fixed and takes nothing from
// the reply.
RestConnectorError serverError() {
    return RestConnectorError::withCode(RestConnectorError::kServerErrorCode, {},
                                        std::string(RestConnectorBase::kServerErrorDescription));
}

// The number travels in the error's dictionary under "error", apart from the general code for
// incomplete input.
RestConnectorError incomplete(CoreErrorType number) {
    return RestConnectorError::withCode(RestConnectorError::kIncompleteCode,
                                        platform::Dictionary{{"error", platform::Value(number)}});
}

}  // namespace

platform::Duration RestConnectorBase::requestTimeout() { return platform::Duration(timeoutSetting().load()); }

// Takes effect for requests built afterwards, as doRequest reads the setting once for each
// request.
void RestConnectorBase::setRequestTimeout(platform::Duration timeout) { timeoutSetting().store(timeout.count()); }

// A decline is a normal reply: {"code":"D"} is no error, {"code":"X"} is. A "message" makes it an
// error whatever the code says, and so does a code that isn't text. A reply that isn't an object,
// or has neither key, isn't reported here.
bool RestConnectorBase::replyReportsError(const platform::Value& reply) {
    const platform::Dictionary* object = reply.ifDictionary();
    if (!object) return false;
    if (object->contains("message")) return true;
    const platform::Value* code = object->get("code");
    if (!code) return false;
    static constexpr std::array<const char*, 6> kAccepted{"A", "D", "R", "C", "U", "00"};
    const std::string* text = code->ifText();
    return !text || std::none_of(kAccepted.begin(), kAccepted.end(), [&](const char* c) { return *text == c; });
}

// Sets error on failure and leaves it untouched on success, so the caller must pass one that is
// clear. No value means the body couldn't be read; a value may still come with an error.
std::optional<platform::Value> RestConnectorBase::doRequest(const std::string& url, const std::string& method,
                                                            const std::optional<std::string>& body, Error& error,
                                                            const HeaderParameters& headers,
                                                            bool /*isAnalyticsRequest*/) {
    debug("API URL : " + url);
    platform::HttpRequest request;
    request.url = url;
    request.timeout = requestTimeout();
    request.headers = {{"Accept", "application/json"},
                       {"Content-Type", "application/json"},
                       {"sdk-version", sdkVersionHeader()}};
    addIfSet(request.headers, "authentication-token", headers.token);
    addIfSet(request.headers, "isv-integration-token", headers.isvToken);
    addIfSet(request.headers, "pinpad-model", headers.deviceName);
    addIfSet(request.headers, "pinpad-firmware-version", headers.deviceFirmware);
    // No body and an empty one differ: an empty text still sets a body of zero bytes.
    if (body) request.body = platform::Bytes(body->begin(), body->end());

    platform::HttpOutcome outcome;
    if (auto verb = methodOf(method)) {
        request.method = *verb;
        outcome = platform::HttpClient::current()->sendSynchronously(request);
    } else {
        // An unknown method becomes a failed outcome, so it takes the same path as a failed
        // transfer.
        outcome = platform::HttpOutcome::failed(platform::HttpError::withCode(platform::HttpError::kBadURL));
    }
    if (outcome.error || !outcome.body) {
        // The transfer's own failure keeps its kind (time-out, host not
        // found or refused, connection lost, TLS), so that the error
        // mapping tells them apart.
        const std::string description = outcome.error ? outcome.error->description : std::string("no reply");
        debug("Error is:  " + description);
        error = RestConnectorError::withCode(outcome.error ? outcome.error->code : platform::HttpError::kUnknown, {},
                                             description);
        return platform::Value(platform::Dictionary{{"error", platform::Value("error")}});
    }

    // Without a response the status is 0, which counts as below 500 in the tests that follow.
    const int status = outcome.response ? outcome.response->statusCode : 0;
    const std::string text(outcome.body->begin(), outcome.body->end());
    // Parsed before the status is judged, because a gateway reply with a result code is still used
    // when it comes with a 5xx status.
    auto reply = GDJSONModel::parseJsonText(text);
    if (!reply && status >= 500) {
        // A server failure page (an HTML 503): the server's error, not a reply that does not read.
        error = RestConnectorError::withCode(RestConnectorError::kHttpServerErrorCode, {},
                                             "HTTP status " + std::to_string(status));
        return std::nullopt;
    }
    if (!reply) {
        error = RestConnectorError::withCode(RestConnectorError::kJsonReaderCode, {},
                                             std::string("The data couldn't be read because it isn't in the correct format."));
        return std::nullopt;
    }
    // The reply is returned along with the error, so the caller can still read its details. This
    // test comes first: a 503 with a "message" is reported as the gateway's error, not as an HTTP
    // failure.
    if (replyReportsError(*reply)) {
        error = serverError();
    } else if (status >= 500 && !(reply->ifDictionary() && reply->ifDictionary()->contains("code"))) {
        // A server failure whose body is no gateway reply (no result code):
        // never read as a transaction reply, which would count as declined.
        error = RestConnectorError::withCode(RestConnectorError::kHttpServerErrorCode, {},
                                             "HTTP status " + std::to_string(status));
    }
    return reply;
}

// Reports the first failure in a fixed order: 9 for a missing terminal, id or type, 11 for a zero
// currency, 10 for a missing secret. A terminal lacking both currency and secret thus gives 11, or
// 10 when the currency is ignored.
bool RestConnectorBase::validateTerminal(const std::shared_ptr<CoreTerminal>& terminal, bool ignoreCurrency,
                                         Error& error) {
    CoreErrorType failed = -1;
    // The null test must stay first, as the later branches dereference the pointer.
    if (!terminal) failed = 9;
    else if (!ignoreCurrency && terminal->currency() == 0) failed = 11;
    else if (!terminal->secret()) failed = 10;
    else if (!terminal->terminalId()) failed = 9;
    else if (!terminal->terminalType()) failed = 9;
    // -1 marks that no check failed, so error numbers must not be negative. On success error keeps
    // its former content.
    if (failed < 0) return true;
    error = incomplete(failed);
    return false;
}

// The short form includes the currency check.
bool RestConnectorBase::validateTerminal(const std::shared_ptr<CoreTerminal>& terminal, Error& error) {
    return validateTerminal(terminal, false, error);
}

}  // namespace trovix
