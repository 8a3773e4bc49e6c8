/*
 * Hands each finished line either to the installed writer or to a syslog logger built on first
 * need. One mutex covers that choice and the write itself, so lines and writer changes never
 * interleave.
 */
#include "Platform/Logging/SystemLogDestination.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/syslog_sink.h>

#include <syslog.h>

#include <utility>

namespace platform {

struct SystemLogDestination::Backend {
    explicit Backend(const std::string& ident)
        : logger("system-log", std::make_shared<spdlog::sinks::syslog_sink_mt>(ident, LOG_PID, LOG_USER, false)) {
        // spdlog loggers start at info, which would drop debug lines.
        logger.set_level(spdlog::level::trace);
        logger.flush_on(spdlog::level::trace);
    }
    spdlog::logger logger;
};

namespace {
spdlog::level::level_enum spdlogLevel(LogFlag flag) {
    switch (flag) {
        case LogFlag::Error: return spdlog::level::err;
        case LogFlag::Warning: return spdlog::level::warn;
        case LogFlag::Info: return spdlog::level::info;
        default: return spdlog::level::debug;
    }
}
}  // namespace

std::shared_ptr<SystemLogDestination> SystemLogDestination::sharedInstance() {
    static const auto instance = std::make_shared<SystemLogDestination>();
    return instance;
}

SystemLogDestination::SystemLogDestination(std::string ident) : ident_(std::move(ident)) {}

SystemLogDestination::~SystemLogDestination() = default;

void SystemLogDestination::setWriter(Writer writer) {
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
}

void SystemLogDestination::writeLine(const LogMessage& message, const std::string& line) {
    std::lock_guard lock(mutex_);
    if (writer_) {
        // Runs with the mutex held, so a writer must not call setWriter on this object.
        writer_(message.flag, line);
        return;
    }
    if (!backend_) backend_ = std::make_unique<Backend>(ident_);
    // Passed as a string view, the line is logged as it stands; braces in it are not read as
    // format fields.
    backend_->logger.log(spdlogLevel(message.flag), spdlog::string_view_t(line.data(), line.size()));
}

}  // namespace platform
