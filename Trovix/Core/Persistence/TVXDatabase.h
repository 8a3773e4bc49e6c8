// The host app's read access to the local transaction store: the stored
// transactions, restored, through the process's store
// (TVXPersistenceService::sharedInstance). Static members only; any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace trovix {

class TVXTransaction;

class TVXDatabase {
public:
    // The stored transaction with that `internalID`; nullptr when there is
    // none or it cannot be restored.
    static std::shared_ptr<TVXTransaction> getTransactionWithId(const std::string& internalID);
    // The stored transactions (at most the 1000 oldest), oldest first; empty
    // when there are none.
    static std::vector<std::shared_ptr<TVXTransaction>> getAllTransactions();
};

}  // namespace trovix
