/*
 * Both calls pass straight to the process's shared persistence service. With no such service the
 * caller gets a null transaction or an empty list, the same as when nothing is stored.
 */
#include "Trovix/Core/Persistence/TVXDatabase.h"

#include "Trovix/Core/Services/TVXPersistenceService.h"

namespace trovix {

std::shared_ptr<TVXTransaction> TVXDatabase::getTransactionWithId(const std::string& internalID) {
    auto service = TVXPersistenceService::sharedInstance();
    return service ? service->getTransactionWithId(internalID) : nullptr;
}

std::vector<std::shared_ptr<TVXTransaction>> TVXDatabase::getAllTransactions() {
    auto service = TVXPersistenceService::sharedInstance();
    return service ? service->fetchAllTransactions() : std::vector<std::shared_ptr<TVXTransaction>>{};
}

}  // namespace trovix
