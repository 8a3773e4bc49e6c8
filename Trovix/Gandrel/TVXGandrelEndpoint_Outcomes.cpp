// What the endpoint does so that a merchant always learns whether a sale
// charged the card: every sale goes with an order reference and is stored
// PENDING before it leaves; a failure before the gateway is stored FAILED;
// a sale whose answer never came stays PENDING and is settled later: looked
// up at the gateway by its reference (the transaction list), reversed when
// it was approved, stored DECLINED when it was declined. Approvals the card
// did not complete are reversed here too ("payment/reversal").
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactionSummary.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Handlers/InstanceHandlers.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Gandrel/TVXGandrelGatewayResponse.h"

#include <algorithm>
#include <cmath>

namespace trovix {

using Arguments = TVXGandrelCoreAPIListener::Arguments;

// Strips the dashes before cutting, so that kOrderIdLength counts only characters that stay in the
// reference. A key that is already shorter is returned whole, since substr stops at the end of the
// string.
std::string TVXGandrelEndpoint::newOrderId() {
    std::string id = platform::InstanceHandlers::freshKey();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id.substr(0, kOrderIdLength);
}

// ---------------------------------------------------------------- before and after a sale

void TVXGandrelEndpoint::storeBeforeSending(const std::shared_ptr<TVXTransaction>& sale) {
    // A reference the sale already carries is kept. It is the only thing lookUp can find the sale
    // by at the gateway, so it has to be on the row before the row is stored.
    if (!sale->orderId() || sale->orderId()->empty()) sale->setOrderId(newOrderId());
    sale->setCurrentStatus(TVXTransactionStatus::PENDING);
    // Stored as PENDING first: if the process ends before an answer, the store scan in
    // settlePendingSales finds this row in the next run.
    sale->persist();
    // While the id is in this set, a settlement passes the sale over, as its own answer may still
    // come.
    if (sale->internalID()) inFlightSales_.insert(*sale->internalID());
}

// Ends what storeBeforeSending began. A response leaves the row alone here, an unknown outcome
// keeps it PENDING for settlement, and everything else, including a call with neither response nor
// error, is stored FAILED.
void TVXGandrelEndpoint::storeAnswer(const std::shared_ptr<TVXTransaction>& sale,
                                     const std::shared_ptr<TVXGatewayResponse>& response,
                                     const std::shared_ptr<TVXMeaningfulError>& error) {
    // Released on every outcome, before the early returns; an id left here would be kept out of
    // each later settlement queue.
    if (sale->internalID()) inFlightSales_.erase(*sale->internalID());
    if (response) return;  // applied and stored with the response
    if (error && error->code() == kOutcomeUnknownCode) {
        // Whether the card was charged is for the gateway to tell.
        if (sale->internalID()) unknownSales_.insert(*sale->internalID());
        return;
    }
    sale->setCurrentStatus(TVXTransactionStatus::FAILED);
    sale->setResponseText(error ? error->message() : std::nullopt);
    sale->persist();
}

// ---------------------------------------------------------------- the reversal of an approval

void TVXGandrelEndpoint::submitReversal(Text uniqueRef, Text reason, TVXGatewayResultHandler handler) {
    // Queues a reversal of the approval that uniqueRef names. The handler gets a response for any
    // reply of the gateway, approved or not, so the caller has to test isApproved() as lookedUp
    // does; errors and interruptions come with a null response.
    auto reversal = std::make_shared<CoreReversal>();
    reversal->setUniqueRef(std::move(uniqueRef));
    reversal->setReason(std::move(reason));
    Request request;
    request.actionKey = TVXGandrelCoreAPIListener::kActionUnreferencedRefund;
    request.removalDelay = kSaleRemovalDelay;
    request.handlers.emplace_back(Callback::onReversalRetrieved, [handler](TVXGandrelCoreAPIListener&,
                                                                             const Arguments& a) {
        if (handler) handler(std::make_shared<TVXGandrelGatewayResponse>(a.objectAs<CoreResponse>()), nullptr);
    });
    request.handlers.emplace_back(Callback::onError, [handler](TVXGandrelCoreAPIListener&, const Arguments& a) {
        platform::logError("-----> processReversal Core Error " + std::to_string(a.number) + " -- " +
                           a.text.value_or(""));
        if (handler) handler(nullptr, TVXDEROVUtility::errorForCoreErrorType(a.number));
    });
    request.send = [reversal](GDRLTerminal& terminal) { terminal.processReversal(reversal); };
    request.interrupt = [handler](std::shared_ptr<TVXMeaningfulError> error) {
        if (handler) handler(nullptr, std::move(error));
    };
    runRequest(std::move(request));
}

// ---------------------------------------------------------------- settlement of unknown outcomes

void TVXGandrelEndpoint::settlePendingSales(std::function<void()> done) {
    // Starts a settlement round, or joins the one running: a second caller only adds its callback
    // and is told when that round ends. With nothing to settle, done runs before this call
    // returns.
    if (done) settlementWaiters_.push_back(std::move(done));
    if (settling_) return;
    if (!storeScanned_) {
        // Sales a former run of the process left without an answer.
        storeScanned_ = true;
        // The scan runs once per endpoint, as later unknown outcomes are added by storeAnswer. It
        // also picks up PENDING sales that are in flight right now; the queue below leaves those
        // out, and once they are answered settleNext drops them by their status.
        for (const auto& row : TVXDatabase::getAllTransactions())
            if (row && row->transactionType() == TVXTransactionType::SALE &&
                row->currentStatus() == TVXTransactionStatus::PENDING && row->internalID())
                unknownSales_.insert(*row->internalID());
    }
    // The queue is a snapshot of the unknown sales. One that becomes unknown during the round
    // waits for the next call.
    settlementQueue_.clear();
    for (const auto& id : unknownSales_)
        if (!inFlightSales_.count(id)) settlementQueue_.push_back(id);
    // Set before settleNext, which may finish the whole round inside this call and clear the flag;
    // setting it afterwards would leave it true and block later rounds.
    settling_ = true;
    settleNext();
}

// Takes sales off the queue until one needs the gateway, then returns. The answer to that look-up
// calls settleNext again, so only one sale is being settled at a time. An empty queue ends the
// round.
void TVXGandrelEndpoint::settleNext() {
    while (!settlementQueue_.empty()) {
        const std::string id = settlementQueue_.front();
        settlementQueue_.pop_front();
        // Read afresh from the store, because the sale may have been answered since its id was
        // noted. Only a row that is still PENDING is looked up.
        auto row = TVXDatabase::getTransactionWithId(id);
        if (!row || row->currentStatus() != TVXTransactionStatus::PENDING) {
            unknownSales_.erase(id);
            continue;
        }
        if (!row->orderId() || row->orderId()->empty()) {
            platform::logError("TVXGandrelEndpoint: a pending sale has no order reference to look it up by; left pending");
            // Forgotten by this endpoint only; the stored row stays PENDING.
            unknownSales_.erase(id);
            continue;
        }
        return lookUp(row);
    }
    // The flag is cleared and the callbacks are moved out before they run, so a callback may call
    // settlePendingSales again. That starts a new round with its own list instead of growing the
    // vector being walked here.
    settling_ = false;
    auto waiters = std::move(settlementWaiters_);
    settlementWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

// Asks for the first page of gateway transactions with the row's reference. Each way the request
// can end must lead back to settleNext, through lookedUp or settlementInterrupted, or the round
// would stay open and its callbacks would not run.
void TVXGandrelEndpoint::lookUp(std::shared_ptr<TVXTransaction> row) {
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    Request request;
    request.actionKey = TVXGandrelCoreAPIListener::kActionUpdateTerminal;
    request.removalDelay = kListRemovalDelay;
    request.handlers.emplace_back(Callback::onTransactionListResponse,
                                  [weak, row](TVXGandrelCoreAPIListener&, const Arguments& a) {
                                      if (auto self = weak.lock()) self->lookedUp(row, a.objectAs<CoreTransactions>());
                                  });
    request.handlers.emplace_back(Callback::onError, [weak](TVXGandrelCoreAPIListener&, const Arguments& a) {
        // The gateway cannot tell now: the next settlement asks again.
        platform::logError("-----> settlement look-up Core Error " + std::to_string(a.number) + " -- " +
                           a.text.value_or(""));
        if (auto self = weak.lock()) self->settlementInterrupted();
    });
    request.interrupt = [weak](std::shared_ptr<TVXMeaningfulError>) {
        if (auto self = weak.lock()) self->settlementInterrupted();
    };
    auto filter = std::make_shared<CoreTransactionFilter>();
    filter->setResultsPerPage(10);
    filter->setOrderId(row->orderId());
    filter->setState(2);
    request.send = [filter](GDRLTerminal& terminal) { terminal.getTransactions(0, filter); };
    runRequest(std::move(request));
}

// Gives up the rest of the round: with the queue empty, settleNext goes straight to the waiting
// callbacks. The ids stay in unknownSales_, so the next round queues them again.
void TVXGandrelEndpoint::settlementInterrupted() {
    settlementQueue_.clear();
    settleNext();
}

namespace {

bool sameAmount(const std::optional<double>& listed, const TVXTransaction& row) {
    if (!listed || !row.totalAmount()) return false;
    return std::fabs(*listed - row.totalAmount()->decimalValue().toDouble()) < 0.005;
}

}  // namespace

// Decides one sale from the gateway's list: declined is stored, approved is reversed, and the rest
// is left pending. The order reference is compared again here, so entries with another reference
// do not count. A null list gives no matches and leaves the sale pending.
void TVXGandrelEndpoint::lookedUp(std::shared_ptr<TVXTransaction> row, std::shared_ptr<CoreTransactions> list) {
    const std::string id = row->internalID().value_or("");
    std::vector<std::shared_ptr<CoreTransactionSummary>> matches;
    if (list)
        for (const auto& entry : list->transactionSummary())
            if (entry && entry->orderId() == row->orderId()) matches.push_back(entry);
    // Anything but one sale of this amount is not for the SDK to decide.
    const auto leavePending = [&](const std::string& why) {
        platform::logError("TVXGandrelEndpoint: a pending sale stays pending: " + why);
        // Taken out of the set, so later rounds of this endpoint do not ask again. The row is
        // still PENDING in the store, where the scan of a new run finds it.
        unknownSales_.erase(id);
        settleNext();
    };
    if (matches.size() != 1) return leavePending(std::to_string(matches.size()) + " gateway sales for its reference");
    const auto& entry = matches.front();
    if (!sameAmount(entry->amount(), *row)) return leavePending("the gateway's sale for its reference has another amount");
    const std::string status = entry->transactionStatus().value_or("");
    if (status == "DECLINED") {
        row->setCurrentStatus(TVXTransactionStatus::DECLINED);
        row->setExternalID(entry->uniqueRef());
        row->persist();
        unknownSales_.erase(id);
        return settleNext();
    }
    // An approval without a unique reference is left pending too, since the reversal would have
    // nothing to name.
    if (status != "APPROVED" || !entry->uniqueRef() || entry->uniqueRef()->empty())
        return leavePending("the gateway's sale for its reference is \"" + status + "\"");
    // Approved, and the app was told it failed: the charge is undone.
    platform::logWarning("TVXGandrelEndpoint: a sale of unknown outcome was approved; reversing it");
    row->setExternalID(entry->uniqueRef());
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    submitReversal(entry->uniqueRef(), std::string("outcome unknown to the merchant"),
                   [weak, row, id](std::shared_ptr<TVXGatewayResponse> response, std::shared_ptr<TVXMeaningfulError>) {
                       auto self = weak.lock();
                       if (!self) return;
                       if (response && response->isApproved()) {
                           row->markReversed(response->uniqueRef());
                           // Only an approved reversal removes the id. After a failed one it stays
                           // in the set but not in this round's queue, so the round moves on
                           // instead of repeating the same sale.
                           self->unknownSales_.erase(id);
                       } else {
                           // Still approved at the gateway: the next settlement tries again.
                           platform::logError("TVXGandrelEndpoint: the reversal of a sale of unknown outcome failed");
                       }
                       // Needed after success and failure alike, as this is what carries the round
                       // on to the next sale or to its end.
                       self->settleNext();
                   });
}

}  // namespace trovix
