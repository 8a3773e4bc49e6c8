/*
 * Chooses the process's transaction store and supplies the defaults for the optional operations.
 * An installed store takes precedence over the SDK's own, which is created only when a lookup
 * finds none installed.
 */
#include "Trovix/Core/Services/TVXPersistenceService.h"

#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"

#include <atomic>

namespace trovix {

namespace {

// A local static is initialised on first call, so the slot is ready even during static
// initialisation elsewhere. It starts out null, meaning nothing is installed.
std::atomic<std::shared_ptr<TVXPersistenceService>>& installed() {
    static std::atomic<std::shared_ptr<TVXPersistenceService>> service;
    return service;
}

// The SDK's own store, made once on first use.
std::shared_ptr<TVXPersistenceService> ownStore() {
    // The language guarantees one construction even when threads race here. The store is then
    // kept, so removing an installed one brings back this same object.
    static const std::shared_ptr<TVXPersistenceService> store = std::make_shared<TVXSQLitePersistenceService>();
    return store;
}

}  // namespace

TVXPersistenceService::~TVXPersistenceService() = default;

std::shared_ptr<TVXCoreTransaction> TVXPersistenceService::createNewTransaction(
    const TVXTransaction&, std::shared_ptr<TVXMeaningfulError>*) {
    return nullptr;
}

void TVXPersistenceService::deleteTransactionWithID(const std::string&, std::shared_ptr<TVXMeaningfulError>*) {}

std::shared_ptr<TVXCoreTransaction> TVXPersistenceService::queryTransactionWithId(const std::string&) {
    return nullptr;
}

std::optional<TVXPersistenceService::Rows> TVXPersistenceService::getAllTransactions() { return std::nullopt; }

std::shared_ptr<TVXTransaction> TVXPersistenceService::getTransactionWithId(const std::string&) { return nullptr; }

std::vector<std::shared_ptr<TVXTransaction>> TVXPersistenceService::fetchAllTransactions() { return {}; }

std::shared_ptr<TVXPersistenceService> TVXPersistenceService::sharedInstance() {
    // Loaded once into a local, so a concurrent replacement cannot turn the tested pointer null
    // before it is returned.
    if (auto service = installed().load()) return service;
    return ownStore();
}

void TVXPersistenceService::setSharedInstance(std::shared_ptr<TVXPersistenceService> service) {
    installed().store(std::move(service));
}

}  // namespace trovix
