/*
 * Sends one gateway request: the message is hashed and turned into JSON, the terminal's token is
 * looked up by path, and doRequest gets the result. A missing required token ends the call before
 * anything is sent, with an error and reply shaped like a gateway refusal.
 */
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

// Empty text means no token is needed, nothing means one is needed but the terminal has none, and
// other text is the token to send.
RestConnector::Text RestConnector::checkRequiredToken(const std::string& path, const CoreTerminal& terminal,
                                                      Error& /*error*/) {
    std::optional<bool> flag;
    if (path == "payment/refund") flag = terminal.requiresTokenForRefunds();
    else if (path.rfind("reporting/list/", 0) == 0) flag = terminal.requiresTokenForReporting();
    else if (path == "settings/update") flag = terminal.requiresTokenForTerminalUpdate();
    if (!flag.value_or(false)) return std::string();
    auto token = terminal.token();
    if (!token || token->empty()) return std::nullopt;
    return token;
}

std::optional<platform::Value> RestConnector::doPost(const std::string& path, const std::string& method,
                                                     GDJSONModel* message, Error& error,
                                                     const CoreTerminal& terminal, const HeaderParameters* headers) {
    std::optional<std::string> body;
    if (message) {
        // The chain is built before serializing, so that whatever calcHash stores in the message
        // can still reach the body.
        message->calcHash();
        body = GDJSONModel::jsonText(platform::Value(message->serialize()));
    }
    const std::string url = terminal.getTerminalURL() + path;
    auto token = checkRequiredToken(path, terminal, error);
    if (!token) {
        error = RestConnectorError::withCode(RestConnectorError::kServerErrorCode, {},
                                             std::string(kServerErrorDescription));
        // Given to processException with the error set above, this code maps to number 1, "Invalid
        // authentication token".
        return platform::Value(platform::Dictionary{{"code", platform::Value("G0004")}});
    }
    HeaderParameters values = headers ? *headers : HeaderParameters{};
    values.token = *token;
    values.isvToken = terminal.isvToken();
    return doRequest(url, method, body, error, values, false);
}

}  // namespace trovix
