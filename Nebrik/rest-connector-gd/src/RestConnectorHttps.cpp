/*
 * Runs each payment operation as one pass: clear the error, reject a null request, check the
 * terminal, build the wire message with GDRLParserUtil, send it, and convert the reply. Control
 * leaves at the first step that fails, and later steps dereference the request and the terminal
 * without testing them again, so the order matters. The exchange helper joins sending, error
 * mapping and reading the reply into one result, where null means the operation failed. Operations
 * that are not offered end at once without sending anything.
 */
#include "Nebrik/rest-connector-gd/src/RestConnectorHttps.h"

#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLHash.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLRefund.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLReversal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLSale.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLSecureCard.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLSecureCardResponse.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionResponse.h"
#include "Nebrik/rest-connector-gd/src/model/TransactionUpdate.h"
#include "Platform/Records/PercentEncoding.h"

#include <typeinfo>

namespace trovix {

namespace {

// Sends `message` and reads the reply into a new Reply; none, with the
// record in `error`, when the exchange left an error.
template <class Reply>
std::shared_ptr<Reply> exchange(const std::string& path, const std::string& method, GDJSONModel* message,
                                RestConnector::Error& error, const CoreTerminal& terminal,
                                const HeaderParameters* headers = nullptr) {
    auto reply = RestConnector::doPost(path, method, message, error, terminal, headers);
    if (error) {
        // The mapping needs the reply as well as the error, because for some errors the reply
        // object holds the gateway's own error.
        RestConnector::processException(reply, error, false);
        return nullptr;
    }
    auto read = std::make_shared<Reply>();
    // With no error and no reply, the caller still gets an empty Reply, so null is left to mean
    // failure alone.
    if (reply) read->deserialize(*reply);
    return read;
}

// Builds the error for a null request object in the same shape as for a missing sale field: code
// 10 with both record entries. For example, missingRequest("refund") gives the message "Missing
// field: refund".
RestConnectorError missingRequest(const char* name) {
    return RestConnectorError::withCode(
        RestConnectorError::kIncompleteCode,
        platform::Dictionary{{"error", platform::Value(kCoreErrorTypeMissingField)},
                             {"message", platform::Value(std::string("Missing field: ") + name)}});
}

RestConnectorError notOffered() { return RestConnectorError(kCoreErrorTypeOther, std::string("Unknown error has occurred")); }

}  // namespace

// Sends a sale in one exchange. Unlike the other operations here it validates the request's own
// fields first and passes device details along as header parameters. The sale object is changed on
// success, so the caller must not expect to read a keyed card number from it afterwards.
std::shared_ptr<CoreSaleResponse> RestConnectorHttps::sendSale(const std::shared_ptr<CoreSale>& sale,
                                                               const Terminal& terminal, Error& error) {
    error.reset();
    if (!sale) {
        error = missingRequest("coreSale");
        return nullptr;
    }
    // Runs before the terminal check, so when both the sale and the terminal are incomplete the
    // caller sees the sale's missing field.
    Validator check = CoreUtil::singleton().validateFields(*sale);
    if (check.isError()) {
        error = RestConnectorError::withCode(
            RestConnectorError::kIncompleteCode,
            platform::Dictionary{{"error", platform::Value(check.errorType())},
                                 {"message", platform::Value("Missing field: " + check.missingField().value_or(""))}});
        return nullptr;
    }
    // From here on the terminal is dereferenced freely; this check has to pass first.
    if (!RestConnector::validateTerminal(terminal, error)) return nullptr;
    auto message = GDRLParserUtil::parseCoreSale(*sale, *terminal);
    HeaderParameters headers;
    // The device name and firmware travel beside the message and not through parseCoreSale's
    // result, so they have to be set before the exchange.
    headers.deviceName = sale->deviceType();
    headers.deviceFirmware = sale->deviceFirmwareVersion();
    auto reply = exchange<GDRLTransactionResponse>("payment/sale", "POST", message.get(), error, *terminal, &headers);
    // A failed sale leaves here before the masking, so its card number and security code stay in
    // the caller's object as they were.
    if (!reply) return nullptr;
    const CoreSale& sold = *sale;
    // The match is on the exact type, which makes the static_cast below valid; a plain CoreSale,
    // or a type derived from CoreSaleKeyed, skips the masking.
    if (typeid(sold) == typeid(CoreSaleKeyed)) {
        auto& keyed = static_cast<CoreSaleKeyed&>(*sale);
        // Must come after the exchange, since the wire message is built from the real number. It
        // comes before the response is built, so the conversion below, which also takes the sale,
        // sees the masked values.
        keyed.setCardNumber(CoreUtil::maskCardNumber(keyed.cardNumber().value_or(""), kCardNumberMask));
        keyed.setCardCvv(std::string("***"));
    }
    return GDRLParserUtil::parseTransactionResponseCoreSale(*reply, *sale);
}

// Refunds through "payment/refund", the same path the unreferenced refund uses; the two differ in
// the message built from the request, while the reply is read and converted in the same way.
std::shared_ptr<CoreRefundResponse> RestConnectorHttps::requestReferencedRefund(
    const std::shared_ptr<CoreRefund>& refund, const Terminal& terminal, Error& error) {
    error.reset();
    if (!refund) {
        error = missingRequest("refund");
        return nullptr;
    }
    if (!RestConnector::validateTerminal(terminal, error)) return nullptr;
    auto message = GDRLParserUtil::parseCoreRefund(*refund, *terminal);
    auto reply = exchange<GDRLTransactionResponse>("payment/refund", "POST", message.get(), error, *terminal);
    // A null reply means exchange has already put the mapped record into error, so it needs no
    // further handling here.
    return reply ? GDRLParserUtil::parseTransactionResponseCoreRefund(*reply) : nullptr;
}

std::shared_ptr<CoreRefundResponse> RestConnectorHttps::requestUnreferencedRefund(
    const std::shared_ptr<CoreUnreferencedRefund>& refund, const Terminal& terminal, Error& error) {
    error.reset();
    if (!refund) {
        error = missingRequest("refund");
        return nullptr;
    }
    if (!RestConnector::validateTerminal(terminal, error)) return nullptr;
    // This builder takes the unreferenced request type; past this line the flow is the same as for
    // a referenced refund.
    auto message = GDRLParserUtil::parseCoreUnreferencedRefund(*refund, *terminal);
    auto reply = exchange<GDRLTransactionResponse>("payment/refund", "POST", message.get(), error, *terminal);
    return reply ? GDRLParserUtil::parseTransactionResponseCoreRefund(*reply) : nullptr;
}

// Reverses a transaction through one POST. The reply has the same wire type as a sale or refund,
// but is converted into the general CoreResponse.
std::shared_ptr<CoreResponse> RestConnectorHttps::requestReversal(const std::shared_ptr<CoreReversal>& reversal,
                                                                  const Terminal& terminal, Error& error) {
    error.reset();
    if (!reversal) {
        error = missingRequest("reversal");
        return nullptr;
    }
    if (!RestConnector::validateTerminal(terminal, error)) return nullptr;
    auto message = GDRLParserUtil::parseCoreReversal(*reversal, *terminal);
    auto reply = exchange<GDRLTransactionResponse>("payment/reversal", "POST", message.get(), error, *terminal);
    return reply ? GDRLParserUtil::parseTransactionResponseCore(*reply) : nullptr;
}

std::shared_ptr<CoreResponse> RestConnectorHttps::updateTransaction(const std::shared_ptr<CoreUpdate>& update,
                                                                    const Terminal& terminal,
                                                                    const std::shared_ptr<platform::Dictionary>& data,
                                                                    Error& error) {
    error.reset();
    if (!update) {
        error = missingRequest("coreUpdate");
        return nullptr;
    }
    // Uses the validateTerminal overload with the extra flag, unlike the other payment operations
    // here.
    if (!RestConnector::validateTerminal(terminal, true, error)) return nullptr;
    // Used when data is null, so parseCoreUpdate gets a dictionary reference either way. It is
    // constant and shared between calls.
    static const platform::Dictionary kNoData;
    auto message = GDRLParserUtil::parseCoreUpdate(*update, *terminal, data ? *data : kNoData);
    auto reply =
        exchange<GDRLTransactionResponse>("payment/updateTransaction", "POST", message.get(), error, *terminal);
    return reply ? GDRLParserUtil::parseTransactionResponseCore(*reply) : nullptr;
}

// Serves two forms of request. The operation "get" reads a stored card with a GET whose proof
// travels in the query string; other operations POST a message to a path named after the
// operation. Both fill the same reply object, which is converted once at the end.
std::shared_ptr<CoreSecureCardResponse> RestConnectorHttps::requestSecureCard(
    const std::shared_ptr<CoreSecureCard>& card, const Terminal& terminal, const Text& operation, Error& error) {
    error.reset();
    if (!card) {
        error = missingRequest("coreSecureCard");
        return nullptr;
    }
    if (!RestConnector::validateTerminal(terminal, error)) return nullptr;
    std::shared_ptr<GDRLSecureCardResponse> reply;
    // An absent operation is not a read and takes the POST branch, where the path ends at
    // "securecard/".
    if (operation && *operation == "get") {
        auto message = GDRLParserUtil::secureCardReadMessage(*card, *terminal);
        // The digest has to be calculated before hash() is read. The message itself is not sent:
        // it serves to produce the digest, its algorithm and the dateTime for the URL.
        message->calcHash();
        auto hash = message->hash();
        // Path and query parts use separate encoders because different characters are reserved in
        // each. A slash in the merchant reference, for instance, must not split the path in two.
        auto encodeSegment = [](const std::optional<std::string>& v) {
            return platform::percentEncodePathSegment(v.value_or(""));
        };
        auto encodeQuery = [](const std::optional<std::string>& v) {
            return platform::percentEncodeQueryComponent(v.value_or(""));
        };
        // Turns a model field into text; an absent field or one that holds another kind of value
        // becomes none, which encodeQuery then writes as an empty parameter value.
        auto field = [](const GDJSONModel::Field& v) -> std::optional<std::string> {
            if (v && v->ifText()) return *v->ifText();
            return std::nullopt;
        };
        // The digest, its algorithm and the dateTime all come from the one message above, so they
        // belong together; taking the dateTime from another source would separate it from the
        // message that was hashed.
        const std::string path = "securecard/" + encodeSegment(card->merchantReference()) +
                                 "?terminalId=" + encodeQuery(terminal->terminalId()) +
                                 "&digest=" + encodeQuery(hash ? field(hash->digest()) : std::nullopt) +
                                 "&messageDigestAlgorithm=" +
                                 encodeQuery(hash ? field(hash->messageDigestAlgorithm()) : std::nullopt) +
                                 "&dateTime=" + encodeQuery(field(message->dateTime()));
        // A GET carries no message, hence the null.
        reply = exchange<GDRLSecureCardResponse>(path, "GET", nullptr, error, *terminal);
    } else {
        // Here the whole message goes into the request body, so no digest is put into the URL.
        auto message = GDRLParserUtil::parseCoreSecureCard(*card, *terminal);
        reply = exchange<GDRLSecureCardResponse>("securecard/" + operation.value_or(""), "POST", message.get(), error,
                                                 *terminal);
    }
    return reply ? GDRLParserUtil::parseSecureCardResponseCoreSecureCardResponse(*reply) : nullptr;
}

// Fails straight away: the arguments are ignored and error gets code 1 with kCoreErrorTypeOther.
// The settings, transaction list and terminal update operations below do the same.
RestConnectorHttps::Text RestConnectorHttps::login(const Text&, const Terminal&, Error& error) {
    error = notOffered();
    return std::nullopt;
}

std::shared_ptr<CoreSettings> RestConnectorHttps::requestSettings(const Terminal&, Error& error) {
    error = notOffered();
    return nullptr;
}

std::shared_ptr<CoreTransactions> RestConnectorHttps::requestTransactionList(
    const std::shared_ptr<CoreTransactionFilter>&, int, const Terminal&, Error& error) {
    error = notOffered();
    return nullptr;
}

bool RestConnectorHttps::updateTerminal(const std::shared_ptr<CoreTerminalUpdate>&, const Terminal&, Error& error) {
    error = notOffered();
    return false;
}

// Returns false without calling the completion, so a caller must look at the return value and not
// wait for the callback.
bool RestConnectorHttps::healthCheck(const std::string&, int, std::function<void(bool)>) { return false; }

}  // namespace trovix
