// An assembly hook kept for host apps that set one; nothing in the SDK's
// start-up reads it.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>

namespace trovix {

class TVXTerminal;

class TVXAssemblyFactoryProtocol : public platform::Object {
public:
    virtual void initializeTrovix() {}
    virtual void initializeManager() {}
    virtual void initWithTerminal(std::shared_ptr<TVXTerminal>) {}
};

// The SDK's own assembly: only the class operation `assembly`.
class TVXFrameworkAssembly : public TVXAssemblyFactoryProtocol {
public:
    static std::shared_ptr<TVXFrameworkAssembly> assembly() { return std::make_shared<TVXFrameworkAssembly>(); }
};

}  // namespace trovix
