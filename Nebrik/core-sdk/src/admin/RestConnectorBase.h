// The HTTP layer of the gateway connector: one synchronous HTTPS exchange
// per call with the connector's fixed headers, a first screening of the
// reply, and the check that a terminal's credentials are complete before
// anything is built. Class operations only, no state.
//
// An exchange goes through the process-wide HttpClient (tests install one
// that trusts their CA, or a fake) and blocks the calling queue (the gateway
// SDK's serial queue) for at most `requestTimeout()` (30 s; a setting).
// It logs only "API URL : %@" and, for a failed exchange, "Error is:  %@"
// to the debug log: never a body or a header value.
#pragma once

#include "Nebrik/core-sdk/src/admin/HeaderParameters.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorError.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class CoreTerminal;

class RestConnectorBase {
public:
    using Error = std::optional<RestConnectorError>;

    // The gateway SDK's version as the "sdk-version" header carries it.
    static constexpr const char* kSdkVersion = "1_4_6";
    static constexpr const char* kServerErrorDescription = "Error from server!";

    // doRequest:withMethod:WithData:withError:withHeaderParameters:isAnalyticsRequest:
    // The reply parsed as JSON, or none. `error` is set when the exchange
    // failed (31, with the reply {"error": "error"}), the reply is not JSON
    // (3840, no reply) or the reply reports an error (31, with the reply).
    static std::optional<platform::Value> doRequest(const std::string& url, const std::string& method,
                                                    const std::optional<std::string>& body, Error& error,
                                                    const HeaderParameters& headers, bool isAnalyticsRequest);

    // validateTerminal:ignoreCurrency:withError: true when complete; else
    // false with code 10 {"error": 9, 10 or 11}. Unset values fail, empty
    // texts pass.
    static bool validateTerminal(const std::shared_ptr<CoreTerminal>& terminal, bool ignoreCurrency, Error& error);
    // validateTerminal:withError: (the currency test included).
    static bool validateTerminal(const std::shared_ptr<CoreTerminal>& terminal, Error& error);

    // How long one exchange may take; 30 s unless a test or host sets another.
    static platform::Duration requestTimeout();
    static void setRequestTimeout(platform::Duration timeout);

    // Whether a reply object reports the gateway's error: a "message" key
    // (any value), or a "code" other than "A", "D", "R", "C", "U", "00".
    static bool replyReportsError(const platform::Value& reply);
};

}  // namespace trovix
