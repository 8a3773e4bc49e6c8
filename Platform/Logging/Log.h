// The process's logging facility: a list of destinations, each added at a
// level (a set of flags), and the calls that write one message to every
// destination whose level takes its flag.
//
// Writes are synchronous: `log` returns once the line has been handed to every
// destination. Writes from all threads are serialised by one lock (the
// facility's queue), so formatters run one message at a time. A log call made
// from inside a formatter or destination is dropped (it would otherwise wait
// for itself). Every operation may be called from any thread.
//
// Text handed to these calls must already be safe to write: pass anything
// that could hold secrets or card data through Redaction first.
#pragma once

#include "Platform/Logging/LogMessage.h"
#include "Platform/Logging/LogSource.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class LogDestination;

class Log {
public:
    // Adds the destination at `level`; adding one that is there already
    // changes its level.
    static void addDestination(std::shared_ptr<LogDestination> destination, LogLevel level = LogLevel::All);
    static void removeDestination(const std::shared_ptr<LogDestination>& destination);
    static void removeAllDestinations();
    static std::vector<std::shared_ptr<LogDestination>> allDestinations();

    static void log(const LogMessage& message);
    // Stamps the message with Date::now() and the source, then writes it.
    static void log(LogFlag flag, std::string text, const LogSource& source);
};

void logError(std::string text, LogSource source = SourceLocation::current());
void logWarning(std::string text, LogSource source = SourceLocation::current());
void logInfo(std::string text, LogSource source = SourceLocation::current());
void logDebug(std::string text, LogSource source = SourceLocation::current());
void logVerbose(std::string text, LogSource source = SourceLocation::current());

}  // namespace platform
