// The gateway error record: an error of the domain "GandrelMobile" with code
// 1 whose record holds "error" (a CoreErrorType number) and "message" (a
// text, left out when there is none). Every gateway operation that fails
// hands one of these back through its error out-parameter; the connector
// listener turns its record into the data of an error event.
//
// Inside the connector the same type carries its other error forms: code 10
// for incomplete credentials or sale fields ({"error"} or {"error",
// "message"}), code 31 "Error from server!" as the mark that the reply
// object holds the gateway's error, and the JSON reader's 3840 or a transfer
// failure's code with its description (a time-out, a host not found or
// refused, a connection lost, a TLS failure; 500 for a server failure); the
// error mapping replaces those by a record before an operation returns.
//
// A value; any thread. The message never holds a secret or card data.
#pragma once

#include "Nebrik/rest-connector-gd/src/CoreErrorType.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class RestConnectorError {
public:
    static constexpr const char* kDomain = "GandrelMobile";
    static constexpr int kCode = 1;

    // Codes of the connector's inner error forms.
    static constexpr int kIncompleteCode = 10;
    static constexpr int kServerErrorCode = 31;
    static constexpr int kJsonReaderCode = 3840;
    // An HTTP status of 500 or above whose body holds no gateway error.
    static constexpr int kHttpServerErrorCode = 500;

    RestConnectorError(CoreErrorType error, std::optional<std::string> message);
    // An error of the domain with any code, record and description.
    static RestConnectorError withCode(int code, platform::Dictionary userInfo,
                                       std::optional<std::string> description = std::nullopt);

    const std::optional<std::string>& description() const { return description_; }

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    // {"error", "message"}.
    const platform::Dictionary& userInfo() const { return userInfo_; }
    CoreErrorType error() const;
    std::optional<std::string> message() const;
    // The request may have reached the gateway without a whole reply coming
    // back (a time-out, a connection lost or a reply cut short): whether the
    // gateway acted on it is not known. Kept in the record as
    // "outcomeUnknown": true.
    bool outcomeUnknown() const;
    void setOutcomeUnknown();
    static constexpr const char* kOutcomeUnknownKey = "outcomeUnknown";

private:
    std::string domain_ = kDomain;
    int code_ = kCode;
    platform::Dictionary userInfo_;
    std::optional<std::string> description_;

    RestConnectorError() = default;
};

}  // namespace trovix
