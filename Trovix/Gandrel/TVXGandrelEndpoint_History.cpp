// The endpoint's transaction history (one page of the terminal's past
// transactions, asked of the gateway terminal behind a per-request listener)
// and its cancel of the gateway work in progress.
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/event/GDRLEvent.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace trovix {

using Arguments = TVXGandrelCoreAPIListener::Arguments;

namespace {

// The page as an integer: a number, or a text that reads as one; else 0.
int pageNumber(const platform::Value& page) {
    std::optional<std::int64_t> number = page.toSigned();
    if (!number)
        if (auto d = page.ifDouble()) number = static_cast<std::int64_t>(*d);
    if (!number)
        if (const std::string* text = page.ifText()) {
            std::int64_t parsed = 0;
            const char* begin = text->data();
            while (begin != text->data() + text->size() && *begin == ' ') ++begin;
            auto [end, ec] = std::from_chars(begin, text->data() + text->size(), parsed);
            if (ec == std::errc() && end != begin) number = parsed;
        }
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(*number);
}

}  // namespace

void TVXGandrelEndpoint::fetchTransactions(const platform::Value& page, Text orderID, Text fromDate, Text toDate,
                                           TransactionListHandler responseHandler) {
    Request request;
    request.actionKey = TVXGandrelCoreAPIListener::kActionUpdateTerminal;
    request.removalDelay = kListRemovalDelay;
    request.handlers.emplace_back(Callback::onTransactionListResponse,
                                  [responseHandler](TVXGandrelCoreAPIListener&, const Arguments& a) {
                                      auto list = a.objectAs<CoreTransactions>();
                                      platform::Dictionary answer =
                                          list ? CoreTransactions::getAsJsonObject(*list) : platform::Dictionary{};
                                      // A reply of another shape still gives the list's key.
                                      if (!answer.get("transactionSummary") ||
                                          !answer.get("transactionSummary")->ifArray())
                                          answer.set("transactionSummary", platform::Value(platform::Array{}));
                                      if (responseHandler) responseHandler(std::move(answer), nullptr);
                                  });
    // A failed list is the request's answer too: the handler hears the
    // error, and the listener goes as after a list.
    request.handlers.emplace_back(Callback::onError, [responseHandler](TVXGandrelCoreAPIListener&, const Arguments& a) {
        platform::logError("-----> getTransactions Core Error " + std::to_string(a.number) + " -- " +
                           a.text.value_or(""));
        if (responseHandler) responseHandler({}, TVXDEROVUtility::errorForCoreErrorType(a.number));
    });
    request.interrupt = [responseHandler](std::shared_ptr<TVXMeaningfulError> error) {
        if (responseHandler) responseHandler({}, std::move(error));
    };
    auto filter = std::make_shared<CoreTransactionFilter>();
    filter->setResultsPerPage(10);
    filter->setOrderId(std::move(orderID));
    filter->setState(2);
    filter->setStartDate(std::move(fromDate));
    filter->setEndDate(std::move(toDate));
    const int number = pageNumber(page);
    request.send = [number, filter](GDRLTerminal& terminal) { terminal.getTransactions(number, filter); };
    runRequest(std::move(request));
}

void TVXGandrelEndpoint::cancelTransaction(const std::shared_ptr<TVXTransaction>& transaction) {
    if (!nebrikTerminal_) return;
    const auto cancelled = [&transaction](const Pending& p) { return !transaction || p.ownedBy(transaction); };
    // The transaction's requests held here would never go out: each ends
    // now, once; the others keep their place.
    std::deque<Pending> held, kept;
    for (auto& pending : waiting_) (cancelled(pending) ? held : kept).push_back(std::move(pending));
    waiting_ = std::move(kept);
    for (auto& pending : held) endCancelled(std::move(pending), nebrikTerminal_);
    // Another transaction's request in flight is not the gateway terminal's to drop.
    if (inFlight_ && !cancelled(*inFlight_)) return;
    // The gateway terminal tells which of its queued requests it dropped
    // (at most the one in flight): that one would never answer either.
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    nebrikTerminal_->cancelTransaction([weak](std::vector<std::shared_ptr<GDRLEvent>> dropped) {
        if (auto self = weak.lock()) self->droppedByCancel(dropped);
    });
}

void TVXGandrelEndpoint::droppedByCancel(const std::vector<std::shared_ptr<GDRLEvent>>& dropped) {
    if (!inFlight_) return;
    auto posted = inFlight_->posted.lock();
    if (!posted || std::find(dropped.begin(), dropped.end(), posted) == dropped.end()) return;
    Pending pending = std::move(*inFlight_);
    inFlight_.reset();
    endCancelled(std::move(pending), nebrikTerminal_);
    // Requests made since the cancel go out in turn.
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weak] {
        if (auto self = weak.lock()) self->startNext();
    });
}

void TVXGandrelEndpoint::endCancelled(Pending pending, std::shared_ptr<GDRLTerminal> terminal) {
    auto listener = std::move(pending.listener);
    auto interrupt = std::move(pending.interrupt);
    // A request that reads messages (an update) answers as for the cancel's
    // own notice, its listener going as after any answer; the others answer
    // with no response and the user's cancel, their listener going now.
    platform::Scheduler::current()->mainQueue().post([listener, interrupt, terminal] {
        if (listener->hasHandler(Callback::onMessage)) listener->onMessage(kCancelledMessage);
        if (listener->answered()) return;
        listener->endRequest();
        if (terminal) terminal->removeListener(listener);
        if (interrupt) interrupt(TVXErrorHandlerService::userCancelledError());
    });
}

}  // namespace trovix
