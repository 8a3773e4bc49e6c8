/*
 * Looks each setting up afresh on every call and caches nothing, so a changed environment variable
 * shows at the next call.
 */
#include "AppSettings.h"

#include "Platform/Logging/ConsoleLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Manager/TVXLogFormatter.h"

#include <cstdlib>
#include <memory>

namespace hostapp {

namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset: an empty TROVIX_EXAMPLE_DATA_DIR gives
    // "TrovixExampleData". The null test comes first because getenv returns null for an unset
    // name.
    return value && *value ? value : fallback;
}

}  // namespace

std::string dataDirectory() { return fromEnvironment("TROVIX_EXAMPLE_DATA_DIR", "TrovixExampleData"); }

std::string storePassword() { return fromEnvironment("TROVIX_EXAMPLE_STORE_PASSWORD", "example store password"); }

std::string terminalID() { return "EXAMPLE-TERMINAL"; }

std::string terminalKey() { return fromEnvironment("TROVIX_EXAMPLE_TERMINAL_KEY", "example terminal key"); }

std::string platformPassword() {
    return fromEnvironment("TROVIX_EXAMPLE_PLATFORM_PASSWORD", "example platform password");
}

void showSdkWarningsOnConsole() {
    using Console = platform::ConsoleLogDestination;
    auto console = std::make_shared<Console>(Console::Stream::StandardOutput);
    // Set before the destination is registered, so that the first line logged already has this
    // format.
    console->setLogFormatter(std::make_shared<trovix::TVXLogFormatter>());
    platform::Log::addDestination(console, platform::LogLevel::Warning);
}

}  // namespace hostapp
