// The gateway error record: an error of the domain "GandrelMobile" with code
// 1 whose record holds "error" (a CoreErrorType number) and "message" (a
// text, left out when there is none). Every gateway operation that fails
// hands one of these back through its error out-parameter; the connector
// listener turns its record into the data of an error event.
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

    RestConnectorError(CoreErrorType error, std::optional<std::string> message);

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    // {"error", "message"}.
    const platform::Dictionary& userInfo() const { return userInfo_; }
    CoreErrorType error() const;
    std::optional<std::string> message() const;

private:
    std::string domain_ = kDomain;
    int code_ = kCode;
    platform::Dictionary userInfo_;
};

}  // namespace trovix
