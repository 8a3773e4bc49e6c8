/*
 * Queues requests for the gateway terminal and sees that their callers are answered. A public
 * operation such as authenticateTerminal fills in a Request; runRequest wraps its handlers in a
 * listener and either starts it or puts it in waiting_. When an answer arrives, answered frees
 * inFlight_ and startNext sends the request at the front. initializeWithTerminalID has to come
 * first, because without nebrikTerminal_ a request is refused. The queue has no lock and relies on
 * staying on the main thread.
 */
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Gandrel/TVXGandrelTerminalConfigurationManager.h"

namespace trovix {

using Arguments = TVXGandrelCoreAPIListener::Arguments;

std::shared_ptr<TVXGandrelEndpoint> TVXGandrelEndpoint::sharedInstance() {
    // Has to be owned by a shared_ptr: weak_from_this would otherwise give an empty pointer, and
    // the request handlers would skip the endpoint.
    static const std::shared_ptr<TVXGandrelEndpoint> shared = std::make_shared<TVXGandrelEndpoint>();
    return shared;
}

TVXGandrelEndpoint::TVXGandrelEndpoint() = default;
TVXGandrelEndpoint::~TVXGandrelEndpoint() = default;

void TVXGandrelEndpoint::resetForTesting() {
    setGatewayUrl(std::nullopt);
    // With no terminal, runRequest refuses new requests until the next set-up, and a startNext
    // already posted does nothing.
    nebrikTerminal_.reset();
    terminalSettings_.reset();
    inFlightSales_.clear();
    unknownSales_.clear();
    settlementQueue_.clear();
    settlementWaiters_.clear();
    settling_ = false;
    storeScanned_ = false;
    // Dropped without calling interrupt, so the callers of these requests hear nothing from here.
    inFlight_.reset();
    waiting_.clear();
    userLoginHandler_ = nullptr;
    loginLimit_ = kDefaultLoginLimit;
    webView_.reset();
    // The login numbers keep counting, so that nothing a discarded login
    // left behind can pass for a later one.
}

// ---------------------------------------------------------------- set-up

void TVXGandrelEndpoint::initializeWithTerminalID(Text terminalID, Text terminalKey, Text gatewayURL) {
    // Takes a copy, so it has to come before gatewayURL is moved into the terminal below.
    setGatewayUrl(gatewayURL);
    nebrikTerminal_ = GDRLTerminal::singleton().shared_from_this();
    nebrikTerminal_->setTerminalId(std::move(terminalID));
    nebrikTerminal_->setSecret(std::move(terminalKey));
    nebrikTerminal_->setUrl(std::move(gatewayURL));
    // Another terminal (or store) may stand behind the new set-up: its
    // pending sales are read again at the next settlement.
    storeScanned_ = false;
    unknownSales_.clear();
    // The set-up starts a new listener list: the listeners of requests not
    // yet answered are dropped, so those requests are ended here.
    std::vector<Pending> orphaned;
    // The in-flight request goes first and the waiting ones follow in order, so callers are told
    // of the interruption in the order they asked. Both holders are empty before init runs.
    if (inFlight_) orphaned.push_back(std::move(*inFlight_));
    inFlight_.reset();
    for (auto& p : waiting_) orphaned.push_back(std::move(p));
    waiting_.clear();
    nebrikTerminal_->init(std::make_shared<TVXGandrelCoreAPIListener>());
    for (auto& p : orphaned) {
        // Closes the listener first, so a late result cannot run its handler in addition to the
        // interrupt.
        p.listener->endRequest();
        if (!p.interrupt) continue;
        auto interrupt = std::move(p.interrupt);
        // Posted rather than called, so a caller that reacts with a new request does so after this
        // set-up has finished.
        platform::Scheduler::current()->mainQueue().post(
            [interrupt] { interrupt(TVXErrorHandlerService::operationInterruptedError()); });
    }
}

void TVXGandrelEndpoint::authenticateTerminal(TVXSuccessHandler handler) {
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    Request request;
    request.actionKey = TVXGandrelCoreAPIListener::kActionLogin;
    request.removalDelay = kLoginRemovalDelay;
    request.handlers.emplace_back(Callback::onSettingsRetrieved, [weak, handler](TVXGandrelCoreAPIListener&,
                                                                                  const Arguments& a) {
        auto settings = a.objectAs<CoreSettings>();
        // The settings are replaced before the handler is called, so the caller can already read
        // the new ones. A null settings object keeps the old ones and reports NO.
        if (auto self = weak.lock(); self && settings)
            self->setTerminalSettings(TVXGandrelTerminalConfigurationManager::getTerminalSettings(*settings));
        if (handler) handler(settings != nullptr, nullptr);
        // The gateway answers again: sales left without an answer are settled.
        if (auto self = weak.lock(); self && settings) self->settlePendingSales();
    });
    request.handlers.emplace_back(Callback::onError, [handler](TVXGandrelCoreAPIListener&, const Arguments& a) {
        platform::logError("-----> 😿 Core Error " + std::to_string(a.number) + " -- " + a.text.value_or(""));
        if (handler) handler(false, nullptr);
    });
    request.send = [](GDRLTerminal& terminal) {
        // The credentials are read from the terminal when the request is sent, not when it is
        // made.
        terminal.initWithCustomUrlConfiguration(terminal.terminalId(), terminal.secret(), terminal.url());
    };
    request.interrupt = [handler](std::shared_ptr<TVXMeaningfulError> error) {
        if (handler) handler(false, std::move(error));
    };
    runRequest(std::move(request));
}

// ---------------------------------------------------------------- per-request listener

void TVXGandrelEndpoint::runRequest(Request request) {
    auto listener = std::make_shared<TVXGandrelCoreAPIListener>();
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    const auto delay = request.removalDelay;
    for (auto& [callback, handler] : request.handlers) {
        Handler work = std::move(handler);
        listener->setHandler(callback, request.actionKey,
                             [weak, work, delay](TVXGandrelCoreAPIListener& l, const Arguments& a) {
                                 auto self = weak.lock();
                                 // Frees the in-flight slot before the work runs. A request made
                                 // inside the work can then go out at once if none is waiting,
                                 // instead of queuing behind the one just answered.
                                 if (self) self->answered(l);
                                 if (work) work(l, a);
                                 // The gateway terminal is walking its listeners now: the
                                 // removal runs on a later turn, after the delay.
                                 std::shared_ptr<GDRLTerminal> terminal = self ? self->nebrikTerminal_ : nullptr;
                                 // Keeps the listener alive until the delayed removal has run,
                                 // even if the terminal's list lets go of it sooner.
                                 auto held = l.shared_from_this();
                                 platform::Scheduler::current()->mainQueue().postAfter(delay, [terminal, held] {
                                     if (terminal) terminal->removeListener(held);
                                 });
                             });
    }
    Pending pending{std::move(listener), std::move(request.send), std::move(request.interrupt), {},
                    std::move(request.owner)};
    if (!nebrikTerminal_) {
        // Never set up: nothing could answer the request.
        pending.listener->endRequest();
        // Posted, so the caller is not called back before its own call has returned.
        if (auto interrupt = std::move(pending.interrupt))
            platform::Scheduler::current()->mainQueue().post(
                [interrupt] { interrupt(TVXErrorHandlerService::validationFailedError()); });
        return;
    }
    // The second test matters between an answer and the posted startNext, when nothing is in
    // flight but requests still wait. If A is answered while B waits, a request C made by A's
    // handler lines up behind B.
    if (inFlight_ || !waiting_.empty()) {
        waiting_.push_back(std::move(pending));
        return;
    }
    start(std::move(pending));
}

void TVXGandrelEndpoint::start(Pending pending) {
    // Recorded and registered before sending, so that an answer arriving during send finds both
    // the listener and the slot to free.
    inFlight_ = std::move(pending);
    nebrikTerminal_->addListener(inFlight_->listener);
    // A copy, because an answer during send may reset inFlight_ and destroy the stored function
    // while it runs.
    auto send = inFlight_->send;
    const auto before = nebrikTerminal_->lastQueuedEvent();
    if (send) send(*nebrikTerminal_);
    // The last event is recorded only if it changed. If send queued nothing, it is still an
    // earlier request's event, and a cancel that dropped that one would be taken for this request.
    if (auto posted = nebrikTerminal_->lastQueuedEvent(); inFlight_ && posted != before) inFlight_->posted = posted;
}

void TVXGandrelEndpoint::answered(const TVXGandrelCoreAPIListener& listener) {
    // A listener that is not the one in flight, such as one ended by a new set-up, must not free
    // the slot of the request that replaced it.
    if (!inFlight_ || inFlight_->listener.get() != &listener) return;
    inFlight_.reset();
    if (waiting_.empty()) return;
    // The next request goes out on a later turn, once this delivery is over.
    std::weak_ptr<TVXGandrelEndpoint> weak = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weak] {
        if (auto self = weak.lock()) self->startNext();
    });
}

void TVXGandrelEndpoint::startNext() {
    // Things may have changed since this was posted. A new set-up can have emptied the queue and a
    // newer request can already be in flight; starting another would put two before the terminal
    // at once.
    if (inFlight_ || waiting_.empty() || !nebrikTerminal_) return;
    Pending next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
}

void TVXGandrelEndpoint::answerLater(TVXGatewayResultHandler handler, std::shared_ptr<TVXMeaningfulError> error) {
    // A caller without a handler gets nothing; otherwise the response is null and the error tells
    // the outcome.
    if (!handler) return;
    platform::Scheduler::current()->mainQueue().post([handler, error] { handler(nullptr, error); });
}

}  // namespace trovix
