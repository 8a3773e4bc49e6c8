// The follow-ups of a finished gateway transaction that end it: the reversal
// (a reference transaction that voids it) and the cancel.
#include "Trovix/Gandrel/TVXGandrelTransaction.h"

#include "Trovix/Core/Terminal/TrovixTerminal.h"
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"
#include "Trovix/Gandrel/TVXGandrelReferenceTransaction.h"

namespace trovix {

std::shared_ptr<TVXTransaction> TVXGandrelTransaction::createReversal() {
    auto reversal = std::make_shared<TVXGandrelReferenceTransaction>(TVXTransactionType::VOID);
    reversal->setTotalAmount(totalAmount());
    reversal->setExternalID(externalID());
    return reversal;
}

void TVXGandrelTransaction::cancel() {
    TVXEmvTransaction::cancel();
    auto terminal = TrovixTerminal::currentInstance();
    auto endpoint = terminal ? std::dynamic_pointer_cast<TVXGandrelEndpoint>(terminal->endpoint()) : nullptr;
    if (endpoint) endpoint->cancelTransaction(shared_from_this());
}

}  // namespace trovix
