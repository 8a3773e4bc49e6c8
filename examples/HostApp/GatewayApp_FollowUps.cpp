// The gateway edition's follow-ups of an approved sale, and the app's quit.
// Follow-ups go only for a sale whose current status is APPROVED; each
// answers its handler once, on the main queue.
#include "GatewayApp.h"

#include "ExitCodes.h"
#include "Money.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Gandrel/TVXGandrelTerminal.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"

#include <iostream>

namespace hostapp {

using trovix::TVXAmount;

namespace {

// "taken", or "refused (code message)".
std::string resultOf(bool ok, const std::shared_ptr<trovix::TVXMeaningfulError>& error) {
    if (ok) return "taken";
    if (!error) return "refused";
    return "refused (" + std::to_string(error->code()) + " " + error->message().value_or("") + ")";
}

// A listed transaction's amount: "amount" (a number) in "currency".
std::string listedMoney(const platform::Dictionary& entry) {
    const platform::Value* figure = entry.get("amount");
    std::shared_ptr<TVXAmount> amount;
    if (figure && figure->ifDouble()) amount = TVXAmount::amountWithDouble(*figure->ifDouble());
    if (figure && figure->ifSigned()) amount = TVXAmount::amountWithString(std::to_string(*figure->ifSigned()));
    if (figure && figure->ifUnsigned()) amount = TVXAmount::amountWithString(std::to_string(*figure->ifUnsigned()));
    const std::string currency = entry.textOr("currency");
    return money(amount, currency.empty() ? std::nullopt : std::optional<std::string>(currency));
}

}  // namespace

// 7. Follow-ups: a tip, a receipt, the terminal's history and a void, one
// after the other.
void GatewayApp::followUps() {
    std::cout << "7. follow-ups\n";
    addTip();
}

// The customer adds a tip on the approved sale: the total and the approved
// amount grow by it when the gateway takes it.
void GatewayApp::addTip() {
    auto tip = std::make_shared<trovix::TVXTipLineItem>("Tip", TVXAmount::amountWithString("2.00"),
                                                        trovix::TVXSurchargeCalculationMethod::Fixed);
    sale_->updateWithTipAdjustment(tip, [this, tip](bool ok, std::shared_ptr<trovix::TVXMeaningfulError> error) {
        const auto& currency = sale_->currency();
        std::cout << "   tip of " << money(tip->amount(), currency) << ": " << resultOf(ok, error) << ", total "
                  << money(sale_->totalAmount(), currency) << ", approved " << money(sale_->approvedAmount(), currency)
                  << "\n";
        followUpsTaken_ &= ok;
        sendReceipt();
    });
}

// The receipt by e-mail, sent by the gateway.
void GatewayApp::sendReceipt() {
    const std::string address = "buyer@example.test";
    sale_->sendReceiptToEmail(address, std::nullopt,
                              [this, address](bool ok, std::shared_ptr<trovix::TVXMeaningfulError> error) {
                                  std::cout << "   receipt to " << address << ": " << resultOf(ok, error) << "\n";
                                  followUpsTaken_ &= ok;
                                  listHistory();
                              });
}

// Page 1 of the terminal's past transactions, as the gateway lists them.
void GatewayApp::listHistory() {
    terminal_->fetchTransactions(
        platform::Value(std::int64_t{1}), std::nullopt, std::nullopt, std::nullopt,
        [this](platform::Dictionary list, std::shared_ptr<trovix::TVXMeaningfulError> error) {
            const platform::Value* entries = list.get("transactionSummary");
            const platform::Array* array = entries ? entries->ifArray() : nullptr;
            if (error || !array) {
                std::cout << "   past transactions: " << resultOf(false, error) << "\n";
                followUpsTaken_ = false;
                return voidSale();
            }
            std::cout << "   page 1 of past transactions: " << array->size()
                      << (array->size() == 1 ? " entry\n" : " entries\n");
            for (const auto& entry : *array)
                if (const auto* e = entry.ifDictionary())
                    std::cout << "     " << e->textOr("uniqueRef") << " " << e->textOr("transactionType") << " "
                              << e->textOr("transactionStatus") << " " << listedMoney(*e) << "\n";
            voidSale();
        });
}

// The merchant voids the sale: its reversal, a referenced refund of the
// whole (tipped) total. The sale is then stored REVERSED.
void GatewayApp::voidSale() {
    auto reversal = sale_->createReversal();
    const std::string what = "   void of " + reversal->externalID().value_or("-") + " (" +
                             money(reversal->totalAmount(), sale_->currency()) + "): ";
    reversal->execute([this, reversal, what](trovix::TVXTransactionStatus status,
                                             std::shared_ptr<trovix::TVXMeaningfulError> error) {
        const bool ok = status == trovix::TVXTransactionStatus::APPROVED;
        std::cout << what << trovix::TVXTransactionStatuses::valueOf(status).value_or("?");
        if (error) std::cout << " (" << error->code() << " " << error->message().value_or("") << ")";
        if (ok) std::cout << ", void reference " << reversal->externalID().value_or("-");
        std::cout << "\n";
        followUpsTaken_ &= ok;
        quit(followUpsTaken_ ? kApproved : kNotRun);
    });
}

// 8. Quit: the app lets go of its reader handlers and disconnects the reader.
void GatewayApp::quit(int exitCode) {
    if (!finished_) return;  // quit once
    auto readers = trovix::TVXCardReaderController::sharedController();
    readers->unsubscribeOnCardReaderConnected(onConnected_);
    readers->unsubscribeOnCardReaderConnectionFailed(onConnectionFailed_);
    readers->unsubscribeOnCardReaderError(onReaderError_);
    readers->unsubscribeOnCardReaderDisConnected(onDisconnected_);
    if (readers->isReaderConnected()) readers->disconnectReader();
    std::cout << "8. quit: exit " << exitCode << "\n";
    auto finished = std::move(finished_);
    finished_ = nullptr;
    finished(exitCode);
}

}  // namespace hostapp
