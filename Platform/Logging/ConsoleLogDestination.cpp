/*
 * Hands finished log lines to a private spdlog logger, built once per destination and kept behind
 * a pointer so that spdlog stays out of the header.
 */
#include "Platform/Logging/ConsoleLogDestination.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace platform {

struct ConsoleLogDestination::Backend {
    explicit Backend(Stream stream)
        : logger("console", stream == Stream::StandardOutput
                                ? spdlog::sink_ptr(std::make_shared<spdlog::sinks::stdout_sink_mt>())
                                : spdlog::sink_ptr(std::make_shared<spdlog::sinks::stderr_sink_mt>())) {
        logger.set_pattern("%v");
        logger.set_level(spdlog::level::trace);
        // A flush level of trace also covers the info level used in writeLine, so no line waits in
        // a buffer.
        logger.flush_on(spdlog::level::trace);
    }
    spdlog::logger logger;
};

ConsoleLogDestination::ConsoleLogDestination(Stream stream) : backend_(std::make_unique<Backend>(stream)) {}

// Defaulted here because unique_ptr needs the complete Backend type to delete it.
ConsoleLogDestination::~ConsoleLogDestination() = default;

void ConsoleLogDestination::writeLine(const LogMessage&, const std::string& line) {
    // The line is the whole payload: the pattern adds nothing but the end of line.
    backend_->logger.log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
}

}  // namespace platform
