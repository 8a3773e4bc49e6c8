// Starts the SDK's logging: the SDK's formatter on the process's system-log
// destination, which is added at error level. Owned by the manager; main thread.
#pragma once

#include <string>

namespace trovix {

class TVXLoggerService {
public:
    void startLogging();
    // Kept for host apps that call it; records nothing.
    void logUserWithEmail(const std::string& email);
};

}  // namespace trovix
