/*
 * Holds the process-wide manager and its two replaceable parts, the assembly and the logger
 * service, both guarded by one mutex. The first call for the manager also starts logging, before
 * any caller receives the pointer.
 */
#include "Trovix/Core/Manager/TrovixManager.h"

namespace trovix {

std::shared_ptr<TrovixManager> TrovixManager::manager() {
    // Racing first callers wait until the lambda has finished, so initialize() must not call
    // manager() itself.
    static const std::shared_ptr<TrovixManager> instance = [] {
        auto m = std::make_shared<TrovixManager>();
        m->initialize();
        return m;
    }();
    return instance;
}

void TrovixManager::initialize() { loggerService()->startLogging(); }

std::shared_ptr<TVXAssemblyFactoryProtocol> TrovixManager::assembly() const {
    std::lock_guard lock(mutex_);
    return assembly_;
}

void TrovixManager::setAssembly(std::shared_ptr<TVXAssemblyFactoryProtocol> assembly) {
    std::lock_guard lock(mutex_);
    assembly_ = std::move(assembly);
}

std::shared_ptr<TVXLoggerService> TrovixManager::loggerService() {
    std::lock_guard lock(mutex_);
    if (!loggerService_) loggerService_ = std::make_shared<TVXLoggerService>();
    return loggerService_;
}

void TrovixManager::setLoggerService(std::shared_ptr<TVXLoggerService> service) {
    std::lock_guard lock(mutex_);
    // Null is accepted: the next loggerService() call then creates a new service.
    loggerService_ = std::move(service);
}

}  // namespace trovix
