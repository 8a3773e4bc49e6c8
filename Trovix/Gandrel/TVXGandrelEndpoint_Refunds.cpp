// The refund operations of the endpoint: the referenced refund of an earlier
// gateway transaction (refunds, voids and reversals of a reference
// transaction) and the unreferenced refund with card data, each queued
// behind a per-request listener.
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"
#include "Trovix/Gandrel/TVXGandrelGatewayResponse.h"

namespace trovix {

using Arguments = TVXGandrelCoreAPIListener::Arguments;

namespace {

// Without a total the amount stays unset and is not turned into 0.
std::optional<double> amountOf(const TVXTransaction& t) {
    if (!t.totalAmount()) return std::nullopt;
    return t.totalAmount()->decimalValue().toDouble();
}

// The reason always goes, "" when the transaction has no notes.
std::string reasonOf(const TVXTransaction& t) { return t.notes().value_or(""); }

// The external id is the gateway's own reference for the earlier transaction, the same value
// lookedUp stores from uniqueRef. No card data is needed with it.
std::shared_ptr<CoreRefund> referencedRefundRequest(const TVXTransaction& transaction) {
    auto refund = std::make_shared<CoreRefund>();
    refund->setAmount(amountOf(transaction));
    refund->setUniqueRef(transaction.externalID());
    refund->setReason(reasonOf(transaction));
    return refund;
}

// Tries the card forms in order and returns at the first that has data: swipe track, chip track,
// then plain card fields. The track forms must come first, because the last test would also take a
// swipe or chip transaction whose type is a TVXCardTransaction. If none fits, the message holds
// just the amount and the reason.
std::shared_ptr<CoreUnreferencedRefund> unreferencedRefundRequest(const TVXTransaction& transaction) {
    auto refund = std::make_shared<CoreUnreferencedRefund>();
    refund->setAmount(amountOf(transaction));
    refund->setReason(reasonOf(transaction));
    // A swiped card goes as its enciphered track data with the key serial
    // number, as a swipe sale sends it.
    if (const auto* swipe = dynamic_cast<const TVXSwipeTransaction*>(&transaction); swipe && swipe->encryptedSwipe()) {
        refund->setEncryptedTrackData(swipe->encTrack2());
        refund->setKsn(swipe->ksn());
        refund->setCardHolderName(swipe->cardHolderName());
        refund->setCardType(swipe->cardType());
        return refund;
    }
    // A chip card goes in the same track form: the enciphered track 2
    // equivalent data of the reader's online request with that request's key
    // serial number, the card type from the application identifier. The
    // refund message has no form for the EMV data itself.
    if (const auto* emv = dynamic_cast<const TVXEmvTransaction*>(&transaction);
        emv && emv->onlineTransactionEmvPayload() && !emv->onlineTransactionEmvPayload()->empty()) {
        // Stays empty when there is no shared controller; the track is then empty as well and the
        // code falls through to the card fields.
        platform::Dictionary decoded;
        if (auto facade = ZAZezovaController::sharedController())
            decoded = facade->decodeTlv(*emv->onlineTransactionEmvPayload());
        const std::string track = decoded.textOr("encTrack2Eq");
        // The payload alone is not enough: without track 2 equivalent data in it, the chip form is
        // skipped.
        if (!track.empty()) {
            refund->setEncryptedTrackData(track);
            refund->setKsn(decoded.textOr("onlineMessageKsn"));
            const std::string aid = decoded.textOr("4F");
            // With no application identifier (tag 4F) in the payload, the transaction's own card
            // type is used.
            refund->setCardType(aid.empty() ? emv->cardType()
                                            : std::optional<std::string>(CoreUtil::singleton().cardTypeBasedOnAid(aid)));
            refund->setCardHolderName(emv->cardHolderName());
            return refund;
        }
    }
    // Reached by card transactions that gave no enciphered track above.
    if (const auto* card = dynamic_cast<const TVXCardTransaction*>(&transaction)) {
        refund->setCardCvv(card->CVV2());
        refund->setCardHolderName(card->cardHolderName());
        refund->setCardNumber(card->cardNumber());
        refund->setCardType(card->cardType());
        // Month first, then year, with nothing between: "09" and "27" give "0927". A part that is
        // missing adds nothing.
        refund->setExpiryDate(card->cardExpiryMonth().value_or("") + card->cardExpiryYear().value_or(""));
    }
    return refund;
}

// The refund's listener: the response wrapped, or the error's record.
TVXGandrelEndpoint::Request refundRequest(const TVXGatewayResultHandler& handler) {
    using Callback = TVXGandrelCoreAPIListener::Callback;
    // Holds what both kinds of refund share. The caller still has to set owner and send before
    // passing the request to runRequest.
    TVXGandrelEndpoint::Request request;
    request.actionKey = TVXGandrelCoreAPIListener::kActionUnreferencedRefund;
    request.removalDelay = TVXGandrelEndpoint::kSaleRemovalDelay;
    request.handlers.emplace_back(Callback::onRefundResponse,
                                  [handler](TVXGandrelCoreAPIListener&, const Arguments& a) {
                                      // Wrapped whatever the gateway decided, so a declined refund
                                      // also arrives as a response with a null error; the handler
                                      // has to look at the response itself.
                                      auto response =
                                          std::make_shared<TVXGandrelGatewayResponse>(a.objectAs<CoreRefundResponse>());
                                      if (handler) handler(response, nullptr);
                                  });
    request.handlers.emplace_back(Callback::onError, [handler](TVXGandrelCoreAPIListener&, const Arguments& a) {
        // Unreferenced refunds log under this name too, as both kinds use this listener.
        platform::logError("-----> processRefund Core Error " + std::to_string(a.number) + " -- " +
                           a.text.value_or(""));
        if (handler) handler(nullptr, TVXDEROVUtility::errorForCoreErrorType(a.number));
    });
    // Called when the request ends without a reply from the gateway. On a cancel, for example,
    // endCancelled passes the user's cancel error here.
    request.interrupt = [handler](std::shared_ptr<TVXMeaningfulError> error) {
        if (handler) handler(nullptr, std::move(error));
    };
    return request;
}

}  // namespace

// Chooses by type: a TVXReferenceTransaction is refunded by the reference of the earlier
// transaction, anything else by its card data. A null transaction fails the cast and takes the
// second path.
void TVXGandrelEndpoint::submitRefundTransaction(std::shared_ptr<TVXTransaction> transaction,
                                                 TVXGatewayResultHandler handler) {
    if (std::dynamic_pointer_cast<TVXReferenceTransaction>(transaction))
        return submitReferencedRefundTransaction(std::move(transaction), std::move(handler));
    submitUnreferencedRefundTransaction(std::move(transaction), std::move(handler));
}

void TVXGandrelEndpoint::submitReferencedRefundTransaction(std::shared_ptr<TVXTransaction> transaction,
                                                           TVXGatewayResultHandler handler) {
    // The message is filled now, from the fields as they are at this call, and not when the queue
    // gets to it. A null transaction gives a message with no fields set.
    auto refund = transaction ? referencedRefundRequest(*transaction) : std::make_shared<CoreRefund>();
    Request request = refundRequest(handler);
    // The owner lets cancelTransaction tell this transaction's requests from those of others,
    // which keep their place in the queue.
    request.owner = transaction;
    request.send = [refund](GDRLTerminal& terminal) { terminal.processRefund(refund); };
    runRequest(std::move(request));
}

void TVXGandrelEndpoint::submitUnreferencedRefundTransaction(std::shared_ptr<TVXTransaction> transaction,
                                                             TVXGatewayResultHandler handler) {
    // As in the referenced refund, the card data is read at the time of the call and the finished
    // message is held by the send closure until its turn.
    auto refund = transaction ? unreferencedRefundRequest(*transaction) : std::make_shared<CoreUnreferencedRefund>();
    Request request = refundRequest(handler);
    request.owner = transaction;
    request.send = [refund](GDRLTerminal& terminal) { terminal.processUnreferencedRefund(refund); };
    runRequest(std::move(request));
}

}  // namespace trovix
