// The SDK's manager: created once, with the product object, and starts the
// SDK's logging once. Process-wide; reached through `manager()`.
#pragma once

#include "Trovix/Core/Manager/TVXAssemblyFactoryProtocol.h"
#include "Trovix/Core/Manager/TVXLoggerService.h"

#include <memory>
#include <mutex>

namespace trovix {

class TrovixManager {
public:
    // On the first call only: creates the manager and sends it `initialize`.
    static std::shared_ptr<TrovixManager> manager();
    static std::shared_ptr<TVXAssemblyFactoryProtocol> defaultAssembly() { return nullptr; }

    void initialize();

    std::shared_ptr<TVXAssemblyFactoryProtocol> assembly() const;
    void setAssembly(std::shared_ptr<TVXAssemblyFactoryProtocol> assembly);
    // Created on first read.
    std::shared_ptr<TVXLoggerService> loggerService();
    void setLoggerService(std::shared_ptr<TVXLoggerService> service);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TVXAssemblyFactoryProtocol> assembly_;
    std::shared_ptr<TVXLoggerService> loggerService_;
};

}  // namespace trovix
