// The gateway error record of a failed exchange: by the error's code, the
// gateway's result code in the reply, or the gateway's message. A "code"
// that is not text matches no row of the code table; a "message" that is not
// text counts as absent.
#include "Nebrik/rest-connector-gd/src/RestConnector.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace trovix {

namespace {

using platform::Dictionary;
using platform::Value;

// The two keys are read back by processException to build the caller's error, so their names and
// kinds have to match what it asks for.
Dictionary record(CoreErrorType number, std::string message) {
    return Dictionary{{"error", Value(number)}, {"message", Value(std::move(message))}};
}

// A null object, a missing key and a value of another kind all give nothing, so callers can pass
// the result of ifDictionary() straight in, even for a reply that is not an object.
std::optional<std::string> textUnder(const Dictionary* object, const char* key) {
    if (!object) return std::nullopt;
    const Value* value = object->get(key);
    if (!value || !value->ifText()) return std::nullopt;
    return *value->ifText();
}

// Each byte passes through unsigned char because std::tolower is undefined for negative values,
// which bytes of non-ASCII text can be where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct CodeRow {
    const char* code;
    CoreErrorType number;
    const char* fixed;
    bool gatewayMessage;  // the reply's message when it has one, else fixed
};

// The length is spelled out and must follow the rows: one row too many does not compile, while one
// too few leaves a row with a null code that the comparison in parseServerError cannot take.
constexpr std::array<CodeRow, 19> kCodeRows{{
    {"G0001", 29, "Country unknown", true},
    {"G0002", 30, "Request was unsuccessful", true},
    {"G0003", 31, "Invalid API key", true},
    {"G0004", 1, "Invalid authentication token", true},
    {"G0005", 33, "Invalid user access", true},
    {"P0001", 34, "Method not supported", true},
    {"P0002", 35, "Validation limit hit", true},
    {"PST01", 36, "Swipe without fallback is not allowed", true},
    {"PST02", 38, "Invalid track data. Decryption on the server has failed", false},
    {"PSE01", 37, "Invalid EMV tags. Decryption on the server has failed", false},
    {"PSA03", 39, "Invalid apple pay payload", true},
    {"PSA04", 53, "Invalid android pay payload", true},
    {"EIA01", 40, "Invalid amount", true},
    {"EIA02", 41, "Invalid currency", true},
    {"EII01", 52, "Invalid integration", true},
    {"INVARGUMENT", 43, "Invalid argument. Request was unsuccessful", true},
    {"EII02", 58, "Decryption on the server has failed. The KSN range does not exist.", false},
    {"EDF01", 59, "Decryption on the server has failed. Device not found in sefrax.", false},
    {"EDA01", 60, "Decryption on the server has failed. Device is not activated in sefrax.", false},
}};

}  // namespace

// Replaces the error in place with its gateway record. Only kServerErrorCode looks into the reply;
// the other codes map to a fixed number and text, and no error at all counts as code 0, which ends
// in the default case.
void RestConnector::processException(const std::optional<platform::Value>& reply, Error& error,
                                     bool isRetrieveSettings) {
    const int code = error ? error->code() : 0;
    Dictionary mapped;
    switch (code) {
    case RestConnectorError::kServerErrorCode:
        // An absent reply goes in as a null Value, which is no dictionary: it gives 11 for a
        // settings request and otherwise 0, "Unknown error has occurred".
        mapped = parseServerError(reply ? *reply : Value(), isRetrieveSettings);
        break;
    case -1001: mapped = record(5, "Timeout has occurred while waiting for the response"); break;
    case -1003:
    case -1004:
    case -1005:
    case -1009:
    case -1011:  // an answer that is not HTTP
    case -1017:  // an answer past the client's caps, cut off
        mapped = record(6, "Server couldn't be reach");
        break;
    case RestConnectorError::kJsonReaderCode:
    case -1200:  // the TLS handshake failed
    case -1202: mapped = record(16, "Network couldn't be reach"); break;
    case RestConnectorError::kHttpServerErrorCode: mapped = record(4, "Server error"); break;
    default: mapped = record(0, "Unknown error has occurred"); break;
    }
    // The code was copied out beforehand because emplace destroys the old error, and the flag is
    // set afterwards because it belongs to the new one. For example, -1004 and -1005 both become
    // number 6, but only -1005 is also marked as outcome unknown.
    error.emplace(static_cast<CoreErrorType>(mapped.signedInteger("error").valueOr(0)), mapped.textOr("message"));
    // Sent, and no whole reply: the gateway may have acted on it.
    if (code == -1001 || code == -1005 || code == -1011 || code == -1017) error->setOutcomeUnknown();
}

// The same reply maps differently by request: {"code": "G0003"} gives 10 with "Incorrect settings"
// for a settings request, and 31 with "Invalid API key" otherwise.
platform::Dictionary RestConnector::parseServerError(const platform::Value& reply, bool isRetrieveSettings) {
    const Dictionary* object = reply.ifDictionary();
    if (isRetrieveSettings) {
        // 11 stands when the reply has neither key. The presence of "code" decides first, so a
        // code that is not text still gives 10, and "error" is looked at only without a "code".
        CoreErrorType number = 11;
        if (object && object->contains("code")) {
            auto code = textUnder(object, "code");
            number = (code && (*code == "error" || *code == "INVARGUMENT")) ? 9 : 10;
        } else if (object && object->contains("error")) {
            number = 4;
        }
        return record(number, "Incorrect settings");
    }
    // An empty code, or one that no row holds, falls through to the message: {"code": "X1",
    // "message": "Order Already Processed"} ends as 14.
    if (auto code = textUnder(object, "code"); code && !code->empty()) {
        for (const CodeRow& row : kCodeRows) {
            if (*code != row.code) continue;
            auto message = textUnder(object, "message");
            // Rows with gatewayMessage false keep their fixed text even when the reply brings a
            // message of its own.
            return record(row.number, row.gatewayMessage && message ? *message : std::string(row.fixed));
        }
    }
    return returnErrorByMessage(reply);
}

// Tests run from top to bottom and the first match wins. Most compare the whole text with its
// case, so a gateway message that differs by one letter drops to the last line.
platform::Dictionary RestConnector::returnErrorByMessage(const platform::Value& reply) {
    auto message = textUnder(reply.ifDictionary(), "message");
    if (!message || message->empty()) return record(0, "Unknown error has occurred");
    const std::string& m = *message;
    if (m == "Authentication token is invalid" || m == "error_authentication_token") return record(1, m);
    if (m == "Currency not supported by terminal") return record(2, m);
    if (m == "Order Already Processed") return record(14, m);
    if (m == "Invalid account") return record(9, m);
    // Only the next two comparisons ignore case; the record for 18 still carries the message in
    // its original spelling.
    const std::string lower = lowered(m);
    if (lower == "emv tag processing failed")
        return record(17, "Invalid EMV tags. Decryption on the server has failed");
    if (lower == "can't refund transaction") return record(18, m);
    if (m == "Terminal does not allow CHP") return record(21, m);
    if (m == "Validation limit reached") return record(24, m);
    if (m == "Unreferenced refund should be enabled") return record(23, m);
    if (m == "Invalid refund amount") return record(22, m);
    // A substring search, so the message may have other text around the field name; the caller
    // gets the fixed sentence instead of the gateway's.
    if (m.find("Invalid 'sale.arg0.taxes[0].amount'") != std::string::npos)
        return record(25, "Tax amount must be greater than 0");
    if (m.find("Invalid 'sale.arg0.tip.amount'") != std::string::npos)
        return record(26, "Tip amount must be greater than 0");
    if (m == "User does not have the associated privilege") return record(28, m);
    if (m == "Invalid Merchant Reference") return record(44, m);
    // An unrecognised message is passed on unchanged under 42, which keeps it apart from 0, the
    // number for no usable message.
    return record(42, m);
}

}  // namespace trovix
