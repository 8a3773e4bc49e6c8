#include "Nebrik/common/src/CoreLogger.h"

#include "Platform/Logging/Log.h"

namespace trovix {

CoreLogger& CoreLogger::singleton() {
    static CoreLogger shared;
    return shared;
}

void CoreLogger::log(const std::optional<std::string>& text) const {
    if (!text || !debugLog()) return;
    platform::logDebug(*text, platform::LogSource::method("CoreLogger", "log:"));
}

}  // namespace trovix
