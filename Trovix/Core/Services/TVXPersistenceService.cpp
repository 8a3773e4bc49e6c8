#include "Trovix/Core/Services/TVXPersistenceService.h"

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

}  // namespace

TVXPersistenceService::~TVXPersistenceService() = default;

std::shared_ptr<TVXPersistenceService> TVXPersistenceService::sharedInstance() {
    std::lock_guard lock(slot().mutex);
    return slot().service;
}

void TVXPersistenceService::setSharedInstance(std::shared_ptr<TVXPersistenceService> service) {
    std::lock_guard lock(slot().mutex);
    slot().service = std::move(service);
}

}  // namespace trovix
