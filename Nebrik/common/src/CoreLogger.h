// The gateway SDK's debug log: every component passes its debug lines to the
// one shared logger, which drops them unless debug mode is on. Debug mode
// starts off and follows the gateway terminal's mode: any non-zero mode turns
// it on, 0 turns it off and deletes the log file.
//
// In debug mode each line goes to the log facility at debug level and is
// appended to "log_file.txt" in the app's Documents folder (mode 0600) as two
// records, each ending in "\r\n": the time stamp ("yyyy-MM-dd hh:mm:ss", the
// 12-hour clock with no AM/PM marker, device zone), a blank and the line; then
// 38 hyphens. Every line passes through the redaction helper first. A file of
// more than 500 lines is deleted when debug mode is switched on and after each
// append, so the file stays bounded. File errors are ignored (the line is
// lost from the file only).
//
// Callers never pass secrets, tokens, keys or whole card data.
//
// The shared instance lives for the process; any thread. Appends and the
// deletion are serialised by one lock, so the records of two lines never
// interleave.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace trovix {

class CoreLogger {
public:
    static CoreLogger& singleton();

    CoreLogger();
    CoreLogger(const CoreLogger&) = delete;
    CoreLogger& operator=(const CoreLogger&) = delete;

    // Any non-zero mode turns debug mode on (and applies the line cap); 0
    // turns it off and deletes the file.
    void sdkMode(int mode);
    bool debugLog() const { return debugLog_.load(); }
    // Nothing unless the text is present and debug mode is on.
    void log(const std::optional<std::string>& text);

    // The current time in the stamp's pattern.
    static std::string getCurrentDate();
    // The log file's path, or none while the host app has set no directory.
    static std::optional<std::string> fileName();

    static constexpr std::size_t kMaximumLines = 500;

private:
    void writeLogs(const std::string& text);
    // Deletes the file when it holds more than the maximum number of lines;
    // only in debug mode. Called with the lock held.
    void countLines(const std::string& path);
    static void createFile(const std::string& path);

    std::atomic<bool> debugLog_{false};
    std::mutex fileLock_;
};

}  // namespace trovix
