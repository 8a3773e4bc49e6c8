// The endpoint's transaction updates: the receipt, the tip adjustment and
// the signature of a transaction the gateway has answered, and the
// conversion of a captured signature into the gateway SDK's recorder. All
// three queue `GDRLTerminal::updateTransaction` behind a per-request
// listener; they differ in what the update carries, what counts as success
// and how long the listener stays.
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXBezierPathExtension.h"
#include "Trovix/Core/Components/TVXLineItem.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"

namespace trovix {

using Arguments = TVXGandrelCoreAPIListener::Arguments;

namespace {

// The only message number that reports an update as done.
constexpr int kUpdateDoneMessage = 20;

// How an update's response is judged and how long its listener stays.
struct UpdateKind {
    const char* errorLine;  // the error handler's line, before " %d -- %@"
    bool needsApproval;     // code "A" required (else any response counts)
    std::chrono::nanoseconds removalDelay;
};

// A receipt needs no approval code, while the tip and the signature below do; it also has its own
// removal delay, where those two share one.
constexpr UpdateKind kReceipt{"-----> sendReceiptForTransaction Core Error ", false,
                              TVXGandrelEndpoint::kReceiptRemovalDelay};
constexpr UpdateKind kTip{"-----> submitTipAdjustment Core Error ", true, TVXGandrelEndpoint::kUpdateRemovalDelay};
constexpr UpdateKind kSignature{"-----> submitSignature Core Error ", true, TVXGandrelEndpoint::kUpdateRemovalDelay};

// The external id tells the gateway which transaction to update. Without a transaction the update
// is still created, but carries no reference.
std::shared_ptr<CoreUpdate> updateFor(const std::shared_ptr<TVXTransaction>& transaction) {
    auto update = std::make_shared<CoreUpdate>();
    if (transaction) update->setUniqueRef(transaction->externalID());
    return update;
}

// A tip or signature update the gateway did not approve.
std::shared_ptr<TVXMeaningfulError> notApproved(const CoreResponse& response) {
    // The response's description code fills both of the last two arguments, so the caller gets the
    // gateway's own wording.
    auto error = std::make_shared<TVXMeaningfulError>(platform::Value("Update Transaction"), 0,
                                                      response.descriptionCode(), response.descriptionCode());
    error->setDomain(std::nullopt);
    return error;
}

// The common path of the three updates. It wires four ways to finish: a message, an update
// response, an error and an interruption. Each lambda holds its own copy of the handler, since
// they run after this function has returned, and each accepts an empty handler.
void queueUpdate(TVXGandrelEndpoint& endpoint, const std::shared_ptr<TVXTransaction>& owner,
                 std::shared_ptr<CoreUpdate> update, const UpdateKind& kind, TVXSuccessHandler handler) {
    TVXGandrelEndpoint::Request request;
    request.owner = owner;
    request.actionKey = TVXGandrelCoreAPIListener::kActionUpdateTerminal;
    request.removalDelay = kind.removalDelay;
    request.handlers.emplace_back(
        TVXGandrelEndpoint::Callback::onMessage, [handler](TVXGandrelCoreAPIListener&, const Arguments& a) {
            if (!handler) return;
            // Message number 20 is success; any other number, such as 19 or 21, is reported as a
            // failure with the error for type 0, not with the number itself.
            if (a.number == kUpdateDoneMessage) return handler(true, nullptr);
            handler(false, TVXDEROVUtility::errorForCoreErrorType(0));
        });
    // Copied out of `kind` so that the lambdas hold plain values and not a reference to the
    // caller's argument. The error line is turned into a string below for the same purpose.
    const bool needsApproval = kind.needsApproval;
    request.handlers.emplace_back(TVXGandrelEndpoint::Callback::onRequestUpdateResponse,
                                  [handler, needsApproval](TVXGandrelCoreAPIListener&, const Arguments& a) {
                                      if (!handler) return;
                                      auto response = a.objectAs<CoreResponse>();
                                      // An answer that is no CoreResponse fails for every kind of
                                      // update, receipts included, and the check keeps the next
                                      // line from reading a null pointer.
                                      if (!response) return handler(false, TVXDEROVUtility::errorForCoreErrorType(0));
                                      // For a receipt the first half is already true, so the code
                                      // is not looked at. For a tip or a signature the comparison
                                      // is exact: "A" succeeds, while "D" or an absent code goes
                                      // on to notApproved.
                                      if (!needsApproval || response->code() == std::optional<std::string>("A"))
                                          return handler(true, nullptr);
                                      handler(false, notApproved(*response));
                                  });
    const std::string errorLine = kind.errorLine;
    request.handlers.emplace_back(TVXGandrelEndpoint::Callback::onError,
                                  [handler, errorLine](TVXGandrelCoreAPIListener&, const Arguments& a) {
                                      // The error is logged even when there is no handler to tell.
                                      platform::logError(errorLine + std::to_string(a.number) + " -- " +
                                                         a.text.value_or(""));
                                      if (handler) handler(false, TVXDEROVUtility::errorForCoreErrorType(a.number));
                                  });
    // The captured pointer keeps the update alive until the terminal is given it.
    request.send = [update](GDRLTerminal& terminal) { terminal.updateTransaction(update); };
    request.interrupt = [handler](std::shared_ptr<TVXMeaningfulError> error) {
        if (handler) handler(false, std::move(error));
    };
    endpoint.runRequest(std::move(request));
}

}  // namespace

// The two Text arguments are unnamed and have no effect: phone and email are read from the
// transaction, so they must be set there before the call.
void TVXGandrelEndpoint::sendReceiptForTransaction(std::shared_ptr<TVXTransaction> transaction, Text, Text,
                                                   TVXSuccessHandler handler) {
    // The caller stores the addresses on the transaction before it asks.
    auto update = updateFor(transaction);
    // Without a transaction the update is queued with neither reference nor addresses.
    if (transaction) {
        update->setMobile(transaction->customerPhone());
        update->setEmail(transaction->customerEmail());
    }
    queueUpdate(*this, transaction, std::move(update), kReceipt, std::move(handler));
}

// Sends the tip as a fixed amount, not as a percentage. A tip line without an amount is sent as
// 0.0, and a null tip leaves the adjustment's type and amount unset.
void TVXGandrelEndpoint::submitTipAdjustment(std::shared_ptr<TVXLineItem> tip,
                                             std::shared_ptr<TVXTransaction> transaction, TVXSuccessHandler handler) {
    auto update = updateFor(transaction);
    auto adjustment = std::make_shared<CoreTip>();
    if (tip) {
        adjustment->setTipType(std::string("FIXED_AMOUNT"));
        adjustment->setAmount(tip->amount() ? tip->amount()->doubleValue() : 0.0);
    }
    // The adjustment is moved into the update, so it must be filled in completely before this
    // line.
    update->setTipAdjustment(std::move(adjustment));
    queueUpdate(*this, transaction, std::move(update), kTip, std::move(handler));
}

void TVXGandrelEndpoint::submitSignature(std::shared_ptr<platform::Object> signature,
                                         std::shared_ptr<TVXTransaction> transaction, TVXSuccessHandler handler) {
    auto update = updateFor(transaction);
    // The conversion never returns null: a missing or foreign signature object gives a recorder
    // without touches, and the update is queued all the same.
    update->setSignature(createSignatureFromSignatureObject(signature));
    queueUpdate(*this, transaction, std::move(update), kSignature, std::move(handler));
}

// Replays a captured signature as touch events. Recorded steps take precedence, and the drawn path
// is used only when there are none. An object of another type, or a signature with neither source,
// gives an empty recorder.
std::shared_ptr<CoreSignature> TVXGandrelEndpoint::createSignatureFromSignatureObject(
    const std::shared_ptr<platform::Object>& object) {
    auto recorder = std::make_shared<CoreSignature>();
    auto signature = std::dynamic_pointer_cast<TVXSignature>(object);
    if (!signature) return recorder;
    // The recorder takes float coordinates while the captured points are converted from double, so
    // the narrowing is made explicit in one place.
    const auto f = [](double v) { return static_cast<float>(v); };
    if (!signature->signaturePointsArray().empty()) {
        for (const auto& step : signature->signaturePointsArray()) {
            // Null entries are skipped without ending the stroke. Steps with start (1,2), move
            // (3,4) and end replay as startTouch(1,2), moveTouch(3,4), upTouch().
            if (!step) continue;
            if (step->start()) recorder->startTouch(f(step->start()->x), f(step->start()->y));
            if (step->end()) recorder->upTouch();
            if (step->move()) recorder->moveTouch(f(step->move()->x), f(step->move()->y));
        }
        return recorder;
    }
    const auto& path = signature->signaturePath();
    if (!path) return recorder;
    // The path is flattened to a list of points and replayed as one single stroke.
    const auto points = TVXBezierPathExtension::points(*path);
    // With four points, the first starts the touch, the second and third move it and the fourth
    // lifts it; upTouch takes no coordinates. An empty list skips the loop, so `size() - 1` is
    // never computed for zero.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) {
            recorder->startTouch(f(points[i].x), f(points[i].y));
        } else if (i == points.size() - 1) {
            recorder->upTouch();
        } else {
            recorder->moveTouch(f(points[i].x), f(points[i].y));
        }
    }
    return recorder;
}

}  // namespace trovix
