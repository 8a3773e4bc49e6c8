// The local transaction store, as the rest of the SDK sees it: transactions
// store themselves through `sharedInstance()->persistTransaction(...)`
// whenever their state changes (persist, cancel, applying a gateway answer).
//
// This is the interface the store implements; the process has one store,
// installed with `setSharedInstance` (tests install a recording double).
// Until one is installed there is no store and persisting does nothing.
// Any thread may call the store; the installed instance is guarded.
#pragma once

#include <memory>

namespace trovix {

class TVXMeaningfulError;
class TVXTransaction;

class TVXPersistenceService {
public:
    virtual ~TVXPersistenceService();

    // Creates or updates the stored record of the transaction, keyed by its
    // `internalID`. A failure goes to `*error` when `error` is given; the
    // SDK's own callers give none, and the store then logs the failure.
    virtual void persistTransaction(const TVXTransaction& transaction,
                                    std::shared_ptr<TVXMeaningfulError>* error) = 0;

    // The process's store; nullptr when none is installed.
    static std::shared_ptr<TVXPersistenceService> sharedInstance();
    // Installs the store (nullptr removes it).
    static void setSharedInstance(std::shared_ptr<TVXPersistenceService> service);
};

}  // namespace trovix
