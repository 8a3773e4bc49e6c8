/*
 * Fans each message out to the registered destinations whose level holds its flag. The text
 * overload builds a LogMessage from flag, current time and source and passes it to the message
 * overload, which copies the matching entries under the list lock and then writes to them under
 * the write lock. The list lock is released before the write lock is taken, so destinations can be
 * added or removed while a slow write is running.
 */
#include "Platform/Logging/Log.h"
#include "Platform/Logging/LogDestination.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct Entry {
    std::shared_ptr<LogDestination> destination;
    LogLevel level;
};

struct Facility {
    std::mutex listMutex;   // guards `entries`
    std::mutex writeMutex;  // serialises writes: the facility's queue
    std::vector<Entry> entries;
};

// Never destroyed: code that logs from a destructor at exit still finds it.
Facility& facility() {
    static Facility* const f = new Facility;
    return *f;
}

// Set while this thread is inside the write loop. Being thread-local, it drops nested calls on
// this thread only; other threads wait for the write lock and lose nothing.
thread_local bool writingOnThisThread = false;

}  // namespace

void Log::addDestination(std::shared_ptr<LogDestination> destination, LogLevel level) {
    if (!destination) return;
    auto& f = facility();
    std::lock_guard lock(f.listMutex);
    // The pointer is the identity: adding the same destination twice updates its level instead of
    // writing each line twice.
    for (auto& e : f.entries) {
        if (e.destination == destination) {
            e.level = level;
            return;
        }
    }
    f.entries.push_back({std::move(destination), level});
}

void Log::removeDestination(const std::shared_ptr<LogDestination>& destination) {
    auto& f = facility();
    std::lock_guard lock(f.listMutex);
    std::erase_if(f.entries, [&](const Entry& e) { return e.destination == destination; });
}

void Log::removeAllDestinations() {
    auto& f = facility();
    std::lock_guard lock(f.listMutex);
    f.entries.clear();
}

std::vector<std::shared_ptr<LogDestination>> Log::allDestinations() {
    auto& f = facility();
    std::lock_guard lock(f.listMutex);
    std::vector<std::shared_ptr<LogDestination>> out;
    for (const auto& e : f.entries) out.push_back(e.destination);
    return out;
}

void Log::log(const LogMessage& message) {
    if (writingOnThisThread) return;
    auto& f = facility();
    // The copied shared_ptrs keep a destination alive through the write even if it is removed
    // meanwhile, so it may still get this message after removeDestination has returned.
    std::vector<Entry> targets;
    {
        std::lock_guard lock(f.listMutex);
        for (const auto& e : f.entries)
            if (logLevelIncludes(e.level, message.flag)) targets.push_back(e);
    }
    if (targets.empty()) return;

    std::lock_guard write(f.writeMutex);
    writingOnThisThread = true;
    for (const auto& e : targets) {
        try {
            e.destination->logMessage(message);
        } catch (...) {
            // A failing destination must not take the caller down; the other
            // destinations still get the line.
        }
    }
    // Reached even when a destination throws, because the loop catches everything; a flag left set
    // would silence this thread for good.
    writingOnThisThread = false;
}

void Log::log(LogFlag flag, std::string text, const LogSource& source) {
    LogMessage m;
    m.flag = flag;
    m.timestamp = Date::now();
    m.file = source.file();
    m.function = source.function();
    m.line = source.line();
    m.message = std::move(text);
    log(m);
}

void logError(std::string text, LogSource source) { Log::log(LogFlag::Error, std::move(text), source); }
void logWarning(std::string text, LogSource source) { Log::log(LogFlag::Warning, std::move(text), source); }
void logInfo(std::string text, LogSource source) { Log::log(LogFlag::Info, std::move(text), source); }
void logDebug(std::string text, LogSource source) { Log::log(LogFlag::Debug, std::move(text), source); }
void logVerbose(std::string text, LogSource source) { Log::log(LogFlag::Verbose, std::move(text), source); }

}  // namespace platform
