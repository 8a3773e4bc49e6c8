/*
 * Routes console lines through one shared sink slot, with stdout as the fallback while the slot is
 * empty; one mutex guards both the slot and the fallback writes.
 */
#include "Platform/Logging/ConsoleOutput.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex& consoleMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ConsoleSink>& installedSink() {
    static std::shared_ptr<ConsoleSink> sink;
    return sink;
}

}  // namespace

void ConsoleOutput::writeLine(std::string_view line) {
    std::shared_ptr<ConsoleSink> sink;
    {
        std::lock_guard lock(consoleMutex());
        sink = installedSink();
        if (!sink) {
            // Written under the lock, so lines from two threads never mix.
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return;
        }
    }
    // Called after the lock is released, so a sink may call setSink without deadlock; the local
    // shared_ptr keeps it alive if it is replaced meanwhile.
    sink->writeLine(line);
}

void ConsoleOutput::setSink(std::shared_ptr<ConsoleSink> sink) {
    std::lock_guard lock(consoleMutex());
    installedSink() = std::move(sink);
}

}  // namespace platform
