// The refund and reversal conversions: a CoreRefund, CoreUnreferencedRefund
// or CoreReversal with its terminal into the gateway's message.
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"

namespace trovix {

namespace {

using Field = GDJSONModel::Field;

// Only a missing text gives an unset field; "" is carried as a held empty text.
Field textField(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::Value(*text);
}

// Leaves the operator unset: refundBase adds it to the account it gets, while a reversal sends the
// account as it comes from here.
std::shared_ptr<GDRLAccount> terminalAccount(const CoreTerminal& terminal) {
    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalId(textField(terminal.terminalId()));
    account->setTerminalType(textField(terminal.terminalType()));
    return account;
}

// The part both refund kinds share.
template <class Request>
std::shared_ptr<GDRLRefund> refundBase(const Request& request, const CoreTerminal& terminal) {
    // The message is returned without a refund method; each caller must build one and set it,
    // since that is where the two refund kinds differ.
    auto message = std::make_shared<GDRLRefund>();
    message->setReceiptDetailsRequired(platform::Value(true));
    // A held false is carried as false; only a missing value leaves the field unset.
    if (const auto autoReady = request.autoReady()) message->setAutoReady(platform::Value(*autoReady));

    auto amount = std::make_shared<GDRLAmount>();
    // The currency comes from the terminal, not from the request. The amount record is made even
    // when the request has no amount, so it can go out with a currency alone.
    amount->setCurrency(textField(CoreCurrencyTable::letterCodeForCurrency(terminal.currency())));
    if (const auto value = request.amount()) amount->setAmount(platform::Value(*value));
    message->setAmount(std::move(amount));

    auto account = terminalAccount(terminal);
    // Must come before the move below, which empties `account`.
    account->setOperator(textField(request._operator()));
    message->setAccount(std::move(account));
    message->setSecret(terminal.secret());
    return message;
}

}  // namespace

std::shared_ptr<GDRLRefund> GDRLParserUtil::parseCoreRefund(const CoreRefund& refund, const CoreTerminal& terminal) {
    auto message = refundBase(refund, terminal);
    // The parts are built from the inside out, details into method and method into message. Each
    // std::move leaves its local pointer null, so a field has to be set before its object is
    // handed on.
    auto referenced = std::make_shared<GDRLRefundReferenced>();
    referenced->setUniqueRef(textField(refund.uniqueRef()));
    referenced->setReason(textField(refund.reason()));
    auto method = std::make_shared<GDRLRefundMethod>();
    method->setRefundReferenced(std::move(referenced));
    message->setRefundMethod(std::move(method));
    return message;
}

std::shared_ptr<GDRLRefund> GDRLParserUtil::parseCoreUnreferencedRefund(const CoreUnreferencedRefund& refund,
                                                                        const CoreTerminal& terminal) {
    auto message = refundBase(refund, terminal);
    auto unreferenced = std::make_shared<GDRLRefundUnreferenced>();
    unreferenced->setReason(textField(refund.reason()));

    const auto orderId = refund.orderId();
    // generateOrderId runs only when the request has no order id. The new id is stored in the
    // message alone, as the request is const, so a caller who needs it must read it there, and
    // converting the same request again draws another one.
    unreferenced->setOrderId(platform::Value(orderId ? *orderId : generateOrderId()));

    // The card number alone chooses the form: when the request also holds an encrypted track, the
    // card details are sent and the track is not read.
    if (const auto cardNumber = refund.cardNumber()) {
        auto card = std::make_shared<GDRLCardDetails>();
        card->setExpiryDate(textField(refund.expiryDate()));
        card->setCardHolderName(textField(refund.cardHolderName()));
        card->setCardType(textField(refund.cardType()));
        card->setCardNumber(platform::Value(*cardNumber));
        unreferenced->setCardDetails(std::move(card));
    } else {
        // Every swiped unreferenced refund goes as a fallback.
        auto track = std::make_shared<GDRLTrackData>();
        // Unlike the track of a sale in doTrackData, this one gets no fallback reason, serial
        // number or PIN details.
        track->setKsn(textField(refund.ksn()));
        track->setFallback(platform::Value(true));
        track->setEncryptedData(textField(refund.encryptedTrackData()));
        track->setCardType(textField(refund.cardType()));
        track->setCardHolderName(textField(refund.cardHolderName()));
        unreferenced->setTrack2(std::move(track));
    }

    auto method = std::make_shared<GDRLRefundMethod>();
    method->setRefundUnreferenced(std::move(unreferenced));
    message->setRefundMethod(std::move(method));
    return message;
}

std::shared_ptr<GDRLReversal> GDRLParserUtil::parseCoreReversal(const CoreReversal& reversal,
                                                                const CoreTerminal& terminal) {
    // Built without refundBase, because a reversal message gets no amount, autoReady or operator
    // here; the receipt flag and the secret are therefore set again, and a change to them in
    // refundBase does not reach reversals.
    auto message = std::make_shared<GDRLReversal>();
    message->setReceiptDetailsRequired(platform::Value(true));
    message->setAccount(terminalAccount(terminal));
    message->setSecret(terminal.secret());
    message->setUniqueRef(textField(reversal.uniqueRef()));
    message->setDeviceType(textField(reversal.deviceType()));
    message->setReason(textField(reversal.reason()));
    return message;
}

}  // namespace trovix
