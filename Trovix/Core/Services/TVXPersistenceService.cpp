#include "Trovix/Core/Services/TVXPersistenceService.h"

#include <atomic>

namespace trovix {

namespace {

std::atomic<std::shared_ptr<TVXPersistenceService>>& installed() {
    static std::atomic<std::shared_ptr<TVXPersistenceService>> service;
    return service;
}

}  // namespace

TVXPersistenceService::~TVXPersistenceService() = default;

std::shared_ptr<TVXPersistenceService> TVXPersistenceService::sharedInstance() { return installed().load(); }

void TVXPersistenceService::setSharedInstance(std::shared_ptr<TVXPersistenceService> service) {
    installed().store(std::move(service));
}

}  // namespace trovix
