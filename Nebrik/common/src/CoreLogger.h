// The gateway SDK's debug log: every component passes its debug lines to the
// one shared logger, which drops them unless debug mode is on. Debug mode
// starts off. While it is on, lines go to the process's log facility at
// debug level.
//
// Callers never pass secrets, tokens, keys or whole card data.
//
// The shared instance lives for the process; any thread.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace trovix {

class CoreLogger {
public:
    static CoreLogger& singleton();

    CoreLogger() = default;
    CoreLogger(const CoreLogger&) = delete;
    CoreLogger& operator=(const CoreLogger&) = delete;

    // Any non-zero mode turns debug mode on, 0 turns it off.
    void sdkMode(int mode) { debugLog_.store(mode != 0); }
    bool debugLog() const { return debugLog_.load(); }
    // Nothing unless the text is present and debug mode is on.
    void log(const std::optional<std::string>& text) const;

private:
    std::atomic<bool> debugLog_{false};
};

}  // namespace trovix
