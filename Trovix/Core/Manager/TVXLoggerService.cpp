/*
 * Connects the SDK's line formatter to the logging facility through the process's shared
 * system-log destination.
 */
#include "Trovix/Core/Manager/TVXLoggerService.h"

#include "Platform/Logging/Log.h"
#include "Platform/Logging/SystemLogDestination.h"
#include "Trovix/Core/Manager/TVXLogFormatter.h"

namespace trovix {

void TVXLoggerService::startLogging() {
    auto destination = platform::SystemLogDestination::sharedInstance();
    // Set before the destination is added, so lines delivered through this registration already
    // have the SDK's format.
    destination->setLogFormatter(std::make_shared<TVXLogFormatter>());
    platform::Log::addDestination(destination, platform::LogLevel::Error);
}

void TVXLoggerService::logUserWithEmail(const std::string&) {}

}  // namespace trovix
