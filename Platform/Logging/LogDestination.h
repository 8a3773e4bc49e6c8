// Base of every place log lines go to (system log, console, a test capture).
// A destination owns an optional formatter; without one the line is the
// message text alone. The logging facility calls `logMessage` under its write
// lock; the formatter slot may be read and replaced from any thread.
#pragma once

#include "Platform/Logging/LogFormatter.h"
#include "Platform/Logging/LogMessage.h"

#include <memory>
#include <mutex>
#include <string>

namespace platform {

class LogDestination {
public:
    virtual ~LogDestination();

    void setLogFormatter(std::shared_ptr<LogFormatter> formatter);
    std::shared_ptr<LogFormatter> logFormatter() const;

    // Formats the message and writes the line; returns when the line has been
    // handed over.
    void logMessage(const LogMessage& message);

protected:
    virtual void writeLine(const LogMessage& message, const std::string& line) = 0;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<LogFormatter> formatter_;
};

}  // namespace platform
