// The sale operations of the endpoint: choosing the kind of sale, building
// the EMV, keyed and swipe sale requests (the EMV sale completes the
// reader's EMV data), and queueing them behind a per-request listener.
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorError.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Categories/NSStringHelper.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/Core/Utilities/TVXCardholderVerificationMethods.h"
#include "Trovix/Core/Utilities/TVXGandrelUtility.h"
#include "Trovix/Gandrel/TVXGandrelGatewayResponse.h"

#include <algorithm>
#include <cctype>

namespace trovix {

using Arguments = TVXGandrelCoreAPIListener::Arguments;

namespace {

// The key serial number prefix that goes to the gateway as DF78.
constexpr std::size_t kPinKsnLength = 14;

// A transaction without a total yields no amount instead of 0, so a missing total stays
// distinguishable from a sale of zero.
std::optional<double> amountOf(const TVXTransaction& t) {
    if (!t.totalAmount()) return std::nullopt;
    return t.totalAmount()->decimalValue().toDouble();
}

// A missing reader counts as not tapping, so callers may pass null.
bool taps(const std::shared_ptr<TrovixCardReader>& reader) {
    return reader && reader->cardInterface() == TVXCardReaderInterface::Tap;
}

// The lambda takes an unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

// Picks the request by what the transaction carries: an encrypted swipe becomes a track sale, a
// card transaction with a CVV2 a keyed sale, and the rest an EMV sale, including a transaction
// that is no card transaction at all. The encrypted swipe has to be tested first, since a swipe
// that is also a card transaction without a CVV2 would otherwise match the EMV test. A card
// transaction with CVV2 "123" and no encrypted swipe reaches the last line and is sent as keyed.
void TVXGandrelEndpoint::submitSaleTransaction(std::shared_ptr<TVXTransaction> transaction,
                                               TVXGatewayResultHandler handler) {
    // Both casts give null for another type or a null transaction. They share ownership, so
    // `transaction` itself can still be moved into the chosen method.
    auto swipe = std::dynamic_pointer_cast<TVXSwipeTransaction>(transaction);
    auto card = std::dynamic_pointer_cast<TVXCardTransaction>(transaction);
    if (swipe && swipe->encryptedSwipe()) return submitSwipeSaleTransaction(std::move(transaction), std::move(handler));
    if (!card || NSStringHelper::isEmptyOrNull(card->CVV2()))
        return submitEmvSaleTransaction(std::move(transaction), std::move(handler));
    submitKeyedSaleTransaction(std::move(transaction), std::move(handler));
}

void TVXGandrelEndpoint::submitEmvSaleTransaction(std::shared_ptr<TVXTransaction> transaction,
                                                  TVXGatewayResultHandler handler) {
    // The transaction is used twice and therefore not moved: first to fill in the request, then as
    // the owner from which queueSale takes the order id.
    queueSale(emvSaleRequest(transaction), transaction, TVXGandrelCoreAPIListener::kActionEmvSale,
              std::move(handler));
}

void TVXGandrelEndpoint::submitKeyedSaleTransaction(std::shared_ptr<TVXTransaction> transaction,
                                                    TVXGatewayResultHandler handler) {
    queueSale(keyedSaleRequest(transaction), transaction, TVXGandrelCoreAPIListener::kActionKeyedSale,
              std::move(handler));
}

void TVXGandrelEndpoint::submitSwipeSaleTransaction(std::shared_ptr<TVXTransaction> transaction,
                                                    TVXGatewayResultHandler handler) {
    // Only the builder and the action key differ between the three kinds of sale; answers, errors
    // and interruptions are handled alike in queueSale.
    queueSale(swipeSaleRequest(transaction), transaction, TVXGandrelCoreAPIListener::kActionSwipeSale,
              std::move(handler));
}

// ---------------------------------------------------------------- requests

std::shared_ptr<CoreSaleEmv> TVXGandrelEndpoint::emvSaleRequest(const std::shared_ptr<TVXTransaction>& transaction) const {
    // Besides filling in the request, this writes to the transaction: the batch key serial number
    // goes to its terminal response and the verification method to the card. A null transaction
    // gives an empty request, not a null one, because queueSale uses the pointer unchecked.
    auto sale = std::make_shared<CoreSaleEmv>();
    if (!transaction) return sale;
    sale->setAmount(amountOf(*transaction));
    auto card = std::dynamic_pointer_cast<TVXCardTransaction>(transaction);
    // The two casts are independent and either may be null, so each later use checks the one it
    // needs.
    auto emv = std::dynamic_pointer_cast<TVXEmvTransaction>(transaction);
    const auto reader = card ? card->cardReader() : nullptr;
    if (reader) sale->setDeviceType(TVXGandrelUtility::cardReaderType(*reader));

    // Without the reader's text the payload is completed from "" and sent.
    const std::string readerText = emv && emv->onlineTransactionEmvPayload() ? *emv->onlineTransactionEmvPayload() : "";
    // `payload` starts as the reader's text and only grows, while `readerText` stays unchanged as
    // the source for decoding.
    std::string payload = readerText;
    platform::Dictionary decoded;
    // Without a controller `decoded` stays empty, so no tag is copied out and both default tags
    // below are appended.
    if (auto facade = ZAZezovaController::sharedController()) decoded = facade->decodeTlv(readerText);
    for (const auto& [key, value] : decoded) {
        const std::string* text = value.ifText();
        if (!text) continue;
        if (key == "onlineMessageKsn") {
            sale->setKsn(*text);
        } else if (key == "batchKsn") {
            if (emv && emv->terminalResponse()) emv->terminalResponse()->setBatchDataKsn(*text);
        } else if (key == "4F") {
            // The card type found here is read again below to choose the version for a tap, so the
            // loop must finish before that step. The same identifier is also added to the payload
            // under 9F06.
            sale->setCardType(CoreUtil::singleton().cardTypeBasedOnAid(*text));
            payload = TVXDEROVUtility::appendTLV(payload, "9F06", *text);
        } else if (key == "9F34") {
            if (card) card->setCardholderVerificationMethod(TVXCardholderVerificationMethods::cvmFromTag9f34(*text));
        }
    }
    // A PIN key serial number shorter than the prefix gives no DF78.
    if (auto connected = TVXCardReaderController::sharedController()->connectedReader()) {
        // The PIN key serial number comes from the reader connected now, not from the transaction.
        // Of a 20-character number the first 14 characters are sent.
        const auto& pinKsn = connected->pinKsn();
        if (pinKsn && pinKsn->size() >= kPinKsnLength)
            payload = TVXDEROVUtility::appendTLV(payload, "DF78", pinKsn->substr(0, kPinKsnLength));
    }
    // The two defaults depend on what was decoded from the reader's text, so a decoded 9F42 or
    // 5F20 keeps its value and is not added a second time.
    if (!decoded.contains("9F42")) payload = TVXDEROVUtility::appendTLV(payload, "9F42", "0840");
    if (!decoded.contains("5F20")) payload = TVXDEROVUtility::appendTLV(payload, "5F20", "");
    std::string version = "3.0";
    if (taps(reader)) {
        // A tap replaces the default version with one chosen by card brand. If no 4F tag set a
        // card type, the brand passed is "".
        version = CoreUtil::getVersionBasedOnBrand(sale->cardType().value_or(""));
        sale->setTransactionInputMethod(3);
    }
    // The version travels as the hex of its characters: "3.0" becomes 33, 2E, 30, so DF79 carries
    // "332E30". Upper case matters for hex letters such as the E here.
    payload = TVXDEROVUtility::appendTLV(payload, "DF79", upper(CoreUtil::asciiToHexString(version)));
    // This has to follow the last append, so that the sale receives the completed text.
    sale->setTlvString(payload);
    return sale;
}

// Copies the typed card details. A null transaction gives an empty request, and one that is no
// card transaction gives a request with only the amount; the result is never null.
std::shared_ptr<CoreSaleKeyed> TVXGandrelEndpoint::keyedSaleRequest(const std::shared_ptr<TVXTransaction>& transaction) {
    auto sale = std::make_shared<CoreSaleKeyed>();
    if (!transaction) return sale;
    sale->setAmount(amountOf(*transaction));
    auto card = std::dynamic_pointer_cast<TVXCardTransaction>(transaction);
    if (!card) return sale;
    sale->setCardCvv(card->CVV2());
    sale->setCardHolderName(card->cardHolderName());
    sale->setCardNumber(card->cardNumber());
    sale->setCardType(card->cardType());
    // Month comes before year with no separator, so "12" and "27" give "1227". A missing part adds
    // nothing to the text.
    sale->setExpiryDate(card->cardExpiryMonth().value_or("") + card->cardExpiryYear().value_or(""));
    return sale;
}

// Follows the same pattern as the keyed request: the result is never null, and a transaction that
// is no swipe gives only the amount.
std::shared_ptr<CoreSaleTrack> TVXGandrelEndpoint::swipeSaleRequest(const std::shared_ptr<TVXTransaction>& transaction) {
    auto sale = std::make_shared<CoreSaleTrack>();
    if (!transaction) return sale;
    sale->setAmount(amountOf(*transaction));
    auto swipe = std::dynamic_pointer_cast<TVXSwipeTransaction>(transaction);
    if (!swipe) return sale;
    sale->setCardHolderName(swipe->cardHolderName());
    sale->setCardType(swipe->cardType());
    // The key serial number and the encrypted track go out as the swipe holds them; nothing is
    // decrypted here.
    sale->setKsn(swipe->ksn());
    sale->setEncryptedTrackData(swipe->encTrack2());
    if (swipe->cardReader()) sale->setDeviceType(TVXGandrelUtility::cardReaderType(*swipe->cardReader()));
    return sale;
}

// ---------------------------------------------------------------- queueing

void TVXGandrelEndpoint::queueSale(std::shared_ptr<CoreSale> sale, const std::shared_ptr<TVXTransaction>& owner,
                                   const char* actionKey, TVXGatewayResultHandler handler) {
    // The order id is set on the common base type, so it covers all three kinds of sale, and
    // before the request is handed to runRequest.
    if (owner && owner->orderId()) sale->setOrderId(owner->orderId());
    Request request;
    request.owner = owner;
    request.actionKey = actionKey;
    request.removalDelay = kSaleRemovalDelay;
    // Each lambda keeps its own copy of the handler, because they outlive this call. Success is
    // reported as a response with a null error, failure as a null response with an error.
    request.handlers.emplace_back(Callback::onSaleResponse, [handler](TVXGandrelCoreAPIListener&, const Arguments& a) {
        auto response = std::make_shared<TVXGandrelGatewayResponse>(a.objectAs<CoreSaleResponse>());
        if (handler) handler(response, nullptr);
    });
    request.handlers.emplace_back(Callback::onError, [handler](TVXGandrelCoreAPIListener&, const Arguments& a) {
        platform::logError("-----> processSale Core Error " + std::to_string(a.number) + " -- " + a.text.value_or(""));
        // Sent, and no whole answer: the card may have been charged.
        const platform::Dictionary* record = a.value.ifDictionary();
        // This test must come before the mapping by number and must return, or the caller would be
        // answered twice. A missing record or flag counts as false and falls through to the
        // ordinary error.
        if (record && record->boolean(RestConnectorError::kOutcomeUnknownKey).valueOr(false)) {
            if (handler) handler(nullptr, TVXErrorHandlerService::saleOutcomeUnknownError());
            return;
        }
        if (handler) handler(nullptr, TVXDEROVUtility::errorForCoreErrorType(a.number));
    });
    // Capturing the shared pointer keeps the sale alive until the request is sent.
    request.send = [sale](GDRLTerminal& terminal) { terminal.processSale(sale); };
    // An interrupted request still answers the caller, with the error passed on unchanged.
    request.interrupt = [handler](std::shared_ptr<TVXMeaningfulError> error) {
        if (handler) handler(nullptr, std::move(error));
    };
    runRequest(std::move(request));
}

}  // namespace trovix
