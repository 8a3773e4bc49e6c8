/*
 * Filters, redacts and records debug lines. A line that passes the check in log is redacted once,
 * sent to the log facility, then appended to the file by writeLogs, which applies the line cap
 * afterwards. The flag is atomic so it can be read without the lock; countLines takes no lock
 * because its callers already hold it, and the mutex is not recursive.
 */
#include "Nebrik/common/src/CoreLogger.h"

#include "Platform/Logging/Log.h"
#include "Platform/Logging/Redaction.h"
#include "Platform/Storage/AppDirectories.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/DateFormatter.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace trovix {

namespace {

constexpr const char* kLogFileName = "log_file.txt";
constexpr const char* kSeparator = "--------------------------------------";

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data, so the loop resumes at the first unwritten byte.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CoreLogger& CoreLogger::singleton() {
    static CoreLogger shared;
    return shared;
}

// Debug mode is off at creation, so the line cap has nothing to do yet.
CoreLogger::CoreLogger() = default;

std::optional<std::string> CoreLogger::fileName() {
    auto documents = platform::AppDirectories::documentsDirectory();
    if (!documents || documents->empty()) return std::nullopt;
    return *documents + "/" + kLogFileName;
}

void CoreLogger::sdkMode(int mode) {
    std::lock_guard<std::mutex> guard(fileLock_);
    auto path = fileName();
    if (mode != 0) {
        // Set before countLines runs below, which returns at once while the flag is off.
        debugLog_.store(true);
        // The file's folder may not exist yet: made private, so that the
        // lines are kept from the first one on.
        if (auto documents = platform::AppDirectories::documentsDirectory(); documents && !documents->empty())
            platform::AppDirectories::createPrivateDirectory(*documents);
        if (path) countLines(*path);
        return;
    }
    debugLog_.store(false);
    if (path) ::unlink(path->c_str());
}

void CoreLogger::log(const std::optional<std::string>& text) {
    if (!text || !debugLog()) return;
    std::string line = platform::Redaction::redactText(*text);
    platform::logDebug(line, platform::LogSource::method("CoreLogger", "log:"));
    writeLogs(line);
}

std::string CoreLogger::getCurrentDate() {
    platform::DateFormatter formatter;
    formatter.setLocale(platform::Locale::posixLocale());
    formatter.setTimeZone(platform::TimeZone::deviceTimeZone());
    formatter.setDateFormat("yyyy-MM-dd hh:mm:ss");
    return formatter.stringFromDate(platform::Date::now());
}

void CoreLogger::writeLogs(const std::string& text) {
    std::lock_guard<std::mutex> guard(fileLock_);
    auto path = fileName();
    if (!path) return;
    // Repeated for every line, since the cap or mode 0 may have deleted the file in the meantime.
    createFile(*path);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::string records = getCurrentDate() + " " + text + "\r\n" + kSeparator + "\r\n";
    writeAll(fd, records);
    ::close(fd);
    countLines(*path);
}

void CoreLogger::countLines(const std::string& path) {
    if (!debugLog()) return;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    // Starts at 1, so the count is line feeds plus one. An entry whose text has no line feed adds
    // two: 249 such entries give 499, the 250th gives 501, and the whole file goes, that entry
    // included.
    std::size_t pieces = 1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') ++pieces;
        }
    }
    std::fclose(file);
    if (pieces > kMaximumLines) ::unlink(path.c_str());
}

void CoreLogger::createFile(const std::string& path) {
    // Without O_TRUNC an existing file keeps its contents; the owner-only mode applies only when
    // this call creates the file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
}

}  // namespace trovix
