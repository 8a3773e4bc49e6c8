/*
 * Turns a message into a line with the current formatter, or takes its bare text, and passes
 * message and line to the subclass's writeLine.
 */
#include "Platform/Logging/LogDestination.h"

#include <utility>

namespace platform {

LogDestination::~LogDestination() = default;

void LogDestination::setLogFormatter(std::shared_ptr<LogFormatter> formatter) {
    std::lock_guard lock(mutex_);
    formatter_ = std::move(formatter);
}

std::shared_ptr<LogFormatter> LogDestination::logFormatter() const {
    std::lock_guard lock(mutex_);
    return formatter_;
}

void LogDestination::logMessage(const LogMessage& message) {
    // Works on a copy of the pointer, so the mutex is free during formatting and a replaced
    // formatter lives until this line is done.
    auto formatter = logFormatter();
    writeLine(message, formatter ? formatter->formatLogMessage(message) : message.message);
}

}  // namespace platform
