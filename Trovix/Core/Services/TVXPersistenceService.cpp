#include "Trovix/Core/Services/TVXPersistenceService.h"

#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"

#include <mutex>

namespace trovix {

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<TVXPersistenceService> service;
};

Slot& slot() {
    static Slot s;
    return s;
}

// The SDK's own store, made once on first use.
std::shared_ptr<TVXPersistenceService> ownStore() {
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
    {
        std::lock_guard lock(slot().mutex);
        if (slot().service) return slot().service;
    }
    return ownStore();
}

void TVXPersistenceService::setSharedInstance(std::shared_ptr<TVXPersistenceService> service) {
    std::lock_guard lock(slot().mutex);
    slot().service = std::move(service);
}

}  // namespace trovix
