// The formatter hook of a log destination: turns one message into the line the
// destination writes. Implementations are called under the logging facility's
// write lock, so one message is formatted at a time; they must not log.
#pragma once

#include "Platform/Logging/LogMessage.h"

#include <string>

namespace platform {

class LogFormatter {
public:
    virtual ~LogFormatter();
    virtual std::string formatLogMessage(const LogMessage& message) = 0;
};

}  // namespace platform
