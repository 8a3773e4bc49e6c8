// The local transaction store, as the rest of the SDK and the host app see
// it: transactions store themselves through
// `sharedInstance()->persistTransaction(...)` whenever their state changes
// (persist, cancel, applying a gateway answer), and the host app reads them
// back (TVXDatabase).
//
// This is the interface the store implements. The process's store is the
// SDK's own SQLite store (TVXSQLitePersistenceService), made on first use;
// `setSharedInstance` puts another in its place (tests install a recording
// double) and nullptr brings the SDK's own back. Operations an implementation
// does not answer find nothing and store nothing. Any thread may call the
// store; the installed instance is guarded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovix {

class TVXCoreTransaction;
class TVXMeaningfulError;
class TVXTransaction;

class TVXPersistenceService {
public:
    using Rows = std::vector<std::shared_ptr<TVXCoreTransaction>>;

    virtual ~TVXPersistenceService();

    // Creates or updates the stored record of the transaction, keyed by its
    // `internalID`. A failure goes to `*error` when `error` is given; the
    // SDK's own callers give none, and the store then logs the failure.
    virtual void persistTransaction(const TVXTransaction& transaction,
                                    std::shared_ptr<TVXMeaningfulError>* error) = 0;

    // The stored row for the transaction's `internalID`, made and filled when
    // there is none (an existing row is returned unchanged).
    virtual std::shared_ptr<TVXCoreTransaction> createNewTransaction(const TVXTransaction& transaction,
                                                                     std::shared_ptr<TVXMeaningfulError>* error);
    // Removes the row with that `internalID`, if there is one.
    virtual void deleteTransactionWithID(const std::string& internalID, std::shared_ptr<TVXMeaningfulError>* error);
    // The row with that `internalID`; nullptr when there is none.
    virtual std::shared_ptr<TVXCoreTransaction> queryTransactionWithId(const std::string& internalID);
    // Up to 1000 rows, the oldest first; nothing when there are none.
    virtual std::optional<Rows> getAllTransactions();
    // The transaction restored from the row with that `internalID`; nullptr
    // when there is none or it cannot be restored.
    virtual std::shared_ptr<TVXTransaction> getTransactionWithId(const std::string& internalID);
    // The transactions restored from getAllTransactions, in its order,
    // leaving out rows that cannot be restored; empty when there are none.
    virtual std::vector<std::shared_ptr<TVXTransaction>> fetchAllTransactions();

    // The process's store: the installed one, else the SDK's own.
    static std::shared_ptr<TVXPersistenceService> sharedInstance();
    // Installs a store in place of the SDK's own (nullptr brings it back).
    static void setSharedInstance(std::shared_ptr<TVXPersistenceService> service);
};

}  // namespace trovix
