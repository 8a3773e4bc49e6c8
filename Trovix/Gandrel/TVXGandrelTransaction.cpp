/*
 * Drives a card payment from execute to a single report to the app. A run starts in startWorkflow,
 * its workflow answers into handleOutcome, and complete delivers the result, either directly or
 * after the app has called proceed for a signature. Two members guard this path: runState_ says
 * which step may come next, and run_ numbers the runs so that an answer meant for an earlier one
 * is ignored. Callbacks hold the transaction weakly and do nothing once it is gone.
 */
#include "Trovix/Gandrel/TVXGandrelTransaction.h"

#include "DRLibrary/Wrapper/ZAZezovaControllerEnum.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Categories/NSStringHelper.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Core/Components/TVXSignature.h"
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include <stdexcept>

namespace trovix {

TVXGandrelTransaction::TVXGandrelTransaction(TVXTransactionType type) : TVXEmvTransaction(type) {}

TVXGandrelTransaction::~TVXGandrelTransaction() = default;

// The state and the run number are set before the caller starts the workflow, so even an immediate
// answer finds the run open; callers must capture run_ only after this returns. The transaction
// must already be owned by a shared_ptr, or shared_from_this throws.
std::shared_ptr<TVXDEROVTransactionWorkflow> TVXGandrelTransaction::startWorkflow(TVXTransactionResultHandler handler) {
    setTransactionWorkflow(nullptr);
    auto workflow = std::make_shared<TVXDEROVTransactionWorkflow>(shared_from_this());
    setTransactionWorkflow(workflow);
    resultHandler_ = std::move(handler);
    runState_ = RunState::Running;
    ++run_;
    return workflow;
}

// A run that waits for a signature does not count as busy in itself, so a new execute may replace
// it. The card reader is checked only when needsReader is set, which lets a run without a reader
// step start while another transaction uses the reader.
bool TVXGandrelTransaction::refuseWhileBusy(const TVXTransactionResultHandler& handler, bool needsReader) {
    const bool busy = runState_ == RunState::Running ||
                      (needsReader && TVXCardReaderController::sharedController()->isReaderRunOpen());
    if (!busy) return false;
    // The open run keeps its workflow and its handler; this one hears the
    // refusal on a later turn of the main queue.
    platform::logWarning("TVXGandrelTransaction: a run is open; this execute is refused");
    if (handler) {
        auto error = TVXDEROVUtility::errorForDEROVErrorType(ZAZezovaErrorType_DeviceBusy);
        platform::Scheduler::current()->mainQueue().post(
            [handler, error] { handler(TVXTransactionStatus::FAILED, error); });
    }
    return true;
}

void TVXGandrelTransaction::execute(TVXTransactionResultHandler handler, TVXReaderEventHandler cardReaderEvent) {
    if (refuseWhileBusy(handler, true)) return;
    auto workflow = startWorkflow(std::move(handler));
    // Stored as a copy, because the parameter itself is moved into the workflow below.
    readerEventHandler_ = cardReaderEvent;
    if (!onAccountSelectionRequired()) installDefaultChooser();
    std::weak_ptr<TVXGandrelTransaction> weak = weak_from_this();
    workflow->execute(
        [weak, run = run_](bool success, std::shared_ptr<TVXMeaningfulMessage> record) {
            auto self = weak.lock();
            if (self && self->run_ == run) self->handleOutcome(success, std::move(record), true);
        },
        std::move(cardReaderEvent));
}

// Passing false for the signature step means a success here is reported as approved at once, even
// when onSignatureRequired is set.
void TVXGandrelTransaction::execute(TVXTransactionResultHandler handler) {
    if (refuseWhileBusy(handler, false)) return;
    auto workflow = startWorkflow(std::move(handler));
    std::weak_ptr<TVXGandrelTransaction> weak = weak_from_this();
    workflow->execute([weak, run = run_](bool success, std::shared_ptr<TVXMeaningfulMessage> record) {
        auto self = weak.lock();
        if (self && self->run_ == run) self->handleOutcome(success, std::move(record), false);
    });
}

void TVXGandrelTransaction::installDefaultChooser() {
    std::weak_ptr<TVXGandrelTransaction> weak = weak_from_this();
    setOnAccountSelectionRequired([weak](std::vector<std::string> names) {
        auto self = weak.lock();
        if (!self) return;
        platform::Array offered;
        for (const auto& n : names) offered.push_back(platform::Value(n));
        const platform::Value chosen = TVXDEROVUtility::autoSelectApplication(offered);
        // The index refers to `applications`, not to the offered names. It stays 0 when the
        // automatic choice is not text or is not in that list, and the first match wins among
        // duplicates.
        unsigned index = 0;
        if (const std::string* name = chosen.ifText()) {
            const auto& apps = self->applications();
            for (std::size_t i = 0; i < apps.size(); ++i)
                if (apps[i] == *name) {
                    index = static_cast<unsigned>(i);
                    break;
                }
        }
        if (auto workflow = std::dynamic_pointer_cast<TVXDEROVTransactionWorkflow>(self->transactionWorkflow()))
            workflow->selectApplication(index);
    });
}

std::shared_ptr<TVXGandrelEndpoint> TVXGandrelTransaction::currentEndpoint() {
    auto terminal = TrovixTerminal::currentInstance();
    return terminal ? std::dynamic_pointer_cast<TVXGandrelEndpoint>(terminal->endpoint()) : nullptr;
}

void TVXGandrelTransaction::handleOutcome(bool success, std::shared_ptr<TVXMeaningfulMessage> record,
                                          bool withSignatureStep) {
    if (runState_ != RunState::Running) return;
    // Released before anything is reported, because the app's handler may start a new run at once,
    // and a later release would drop that run's workflow.
    releaseWorkflow();
    if (record) {
        auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(record);
        if (!error)
            error = std::make_shared<TVXMeaningfulError>(record->source(), 0, record->message(), record->detail());
        return complete(TVXTransactionStatus::FAILED, std::move(error));
    }
    if (!success) return complete(TVXTransactionStatus::DECLINED, nullptr);
    const auto method = cardholderVerificationMethod();
    if (withSignatureStep && onSignatureRequired() &&
        (method == TVXCardholderVerificationMethod::SIGNATURE || method == TVXCardholderVerificationMethod::UNKNOWN)) {
        // Set before the app is asked, since it may call proceed from inside the callback, and
        // proceed ignores a run that is not waiting. The callback is copied so that replacing it
        // meanwhile does not destroy the one being called.
        runState_ = RunState::AwaitingSignature;
        auto ask = onSignatureRequired();
        ask();
        return;
    }
    complete(TVXTransactionStatus::APPROVED, nullptr);
}

void TVXGandrelTransaction::proceed() {
    auto workflow = std::dynamic_pointer_cast<TVXDEROVTransactionWorkflow>(transactionWorkflow());
    if (workflow && workflow->currentAction().find("onRequestSelectApplication") != std::string::npos) {
        // Thrown before the workflow is touched, so the reader's question stays open and the app
        // can set a name and call proceed again.
        if (NSStringHelper::isEmptyOrNull(selectedApplication())) throw std::invalid_argument("Application not provided");
        // With applications "A" and "B", selecting "B" sends 1; a name that is not listed sends 0.
        unsigned index = 0;
        const auto& apps = applications();
        for (std::size_t i = 0; i < apps.size(); ++i)
            if (apps[i] == *selectedApplication()) {
                index = static_cast<unsigned>(i);
                break;
            }
        workflow->selectApplication(index);
        return;
    }
    if (runState_ != RunState::AwaitingSignature) return;
    if (!signature()) return complete(TVXTransactionStatus::APPROVED, nullptr);
    auto endpoint = currentEndpoint();
    // The signature goes to the gateway; the run ends on its answer, approved
    // whatever the gateway made of the signature.
    persist();
    // Back to Running, so a second proceed does not send the signature twice and a new execute is
    // refused until the answer arrives.
    runState_ = RunState::Running;
    std::weak_ptr<TVXGandrelTransaction> weak = weak_from_this();
    // The success flag is ignored because the payment is already approved; a signature error still
    // reaches the app, alongside the approved status.
    auto finish = [weak, run = run_](bool, std::shared_ptr<TVXMeaningfulError> error) {
        auto self = weak.lock();
        if (self && self->run_ == run) self->complete(TVXTransactionStatus::APPROVED, std::move(error));
    };
    if (!endpoint) {
        platform::Scheduler::current()->mainQueue().post(
            [finish] { finish(false, TVXErrorHandlerService::validationFailedError()); });
        return;
    }
    endpoint->submitSignature(signature(), shared_from_this(), finish);
}

// The empty task exists only for its capture: it keeps the workflow alive until the current call
// has unwound, then lets go of it.
void TVXGandrelTransaction::releaseWorkflow() {
    auto workflow = transactionWorkflow();
    if (!workflow) return;
    setTransactionWorkflow(nullptr);
    platform::Scheduler::current()->mainQueue().post([workflow] {});
}

void TVXGandrelTransaction::complete(TVXTransactionStatus status, std::shared_ptr<TVXMeaningfulError> error) {
    // Idle comes first so that the handler can call execute on this same transaction without being
    // refused as busy.
    runState_ = RunState::Idle;
    if (resultHandler_) {
        // Called through a copy, because a new execute inside the handler overwrites
        // resultHandler_ while it would still be running.
        auto handler = resultHandler_;
        handler(status, std::move(error));
    }
}

const platform::ClassDescription& TVXGandrelTransaction::describedClass() {
    using T = TVXGandrelTransaction;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The factory uses make_shared, which the shared_from_this calls above depend on.
    static const platform::ClassDescription table =
        platform::PropertyTable<T>("TVXGandrelTransaction", NSObjectHelper::kSDKLibrary,
                                   &TVXEmvTransaction::describedClass())
            .factory([] { return std::make_shared<T>(); })
            .build();
    return table;
}

}  // namespace trovix
