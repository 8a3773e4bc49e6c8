#include "Trovix/Gandrel/TVXGandrelReferenceTransaction.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Persistence/TVXDatabase.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Services/TVXErrorHandlerService.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"

namespace trovix {

TVXGandrelReferenceTransaction::TVXGandrelReferenceTransaction(TVXTransactionType type)
    : TVXReferenceTransaction(type) {}

TVXGandrelReferenceTransaction::~TVXGandrelReferenceTransaction() = default;

namespace {

// The stored sale the gateway knows as `externalID`, if any.
std::shared_ptr<TVXTransaction> storedSale(const std::optional<std::string>& externalID) {
    if (!externalID || externalID->empty()) return nullptr;
    for (const auto& row : TVXDatabase::getAllTransactions())
        if (row && row->transactionType() == TVXTransactionType::SALE && row->externalID() == externalID) return row;
    return nullptr;
}

}  // namespace

void TVXGandrelReferenceTransaction::execute(TVXTransactionResultHandler handler) {
    // The sale it gives money back for: the one it was made from, else the
    // stored sale it names. One that is not approved has nothing to give.
    std::shared_ptr<TVXTransaction> original = original_.lock();
    if (!original && !refusal_) original = storedSale(externalID());
    if (!refusal_ && original && original->currentStatus() != TVXTransactionStatus::APPROVED)
        refusal_ = TVXErrorHandlerService::transactionNotApprovedError();
    if (original && !refTransactionId()) setRefTransactionId(original->internalID());
    if (refusal_) {
        platform::Scheduler::current()->mainQueue().post([handler, refusal = refusal_] {
            if (handler) handler(TVXTransactionStatus::FAILED, refusal);
        });
        return;
    }
    setTransactionWorkflow(nullptr);
    auto workflow = std::make_shared<TVXDEROVTransactionWorkflow>(shared_from_this());
    setTransactionWorkflow(workflow);
    std::weak_ptr<TVXGandrelReferenceTransaction> weak = weak_from_this();
    workflow->execute([weak, run = ++run_, handler, original](bool success,
                                                              std::shared_ptr<TVXMeaningfulMessage> record) {
        auto self = weak.lock();
        if (!self || self->run_ != run) return;
        // The workflow and the transaction hold each other until it answers;
        // it goes on a later turn, its own call being still on the stack.
        if (auto done = self->transactionWorkflow()) {
            self->setTransactionWorkflow(nullptr);
            platform::Scheduler::current()->mainQueue().post([done] {});
        }
        if (!handler) return;
        if (record) {
            auto error = std::dynamic_pointer_cast<TVXMeaningfulError>(record);
            if (!error)
                error = std::make_shared<TVXMeaningfulError>(record->source(), 0, record->message(), record->detail());
            handler(TVXTransactionStatus::FAILED, std::move(error));
            return;
        }
        // A void the gateway took undoes its sale, a refund lowers what is
        // left to refund; each in the sale's one write.
        if (success && original && self->transactionType() == TVXTransactionType::VOID)
            original->markReversed(self->externalID());
        if (success && original && self->transactionType() == TVXTransactionType::REFUND)
            original->markRefunded(self->totalAmount());
        handler(success ? TVXTransactionStatus::APPROVED : TVXTransactionStatus::DECLINED, nullptr);
    });
}

const platform::ClassDescription& TVXGandrelReferenceTransaction::describedClass() {
    using T = TVXGandrelReferenceTransaction;
    static const platform::ClassDescription table =
        platform::PropertyTable<T>("TVXGandrelReferenceTransaction", NSObjectHelper::kSDKLibrary,
                                   &TVXReferenceTransaction::describedClass())
            .factory([] { return std::make_shared<T>(); })
            .build();
    return table;
}

void TVXGandrelReferenceTransaction::sendReceiptToEmail(Text email, Text phone, TVXSuccessHandler handler) {
    TVXGandrelTransaction::sendReceipt(shared_from_this(), std::move(email), std::move(phone), std::move(handler));
}

}  // namespace trovix
