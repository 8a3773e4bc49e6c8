#include "Platform/Logging/LogSource.h"

#include <utility>

namespace platform {

LogSource::LogSource(SourceLocation location)
    : LogSource(location.file_name(), plainFunctionName(location.function_name()), location.line()) {}

LogSource::LogSource(std::string file, std::string function, unsigned long line)
    : file_(std::move(file)), function_(std::move(function)), line_(line) {}

LogSource LogSource::method(std::string_view className, std::string_view operation, SourceLocation location) {
    std::string name = "-[";
    name.append(className).append(" ").append(operation).append("]");
    return LogSource(location.file_name(), std::move(name), location.line());
}

std::string LogSource::plainFunctionName(std::string_view pretty) {
    // The name ends at the first '(' outside template brackets, except the
    // one that belongs to "operator()"; it starts after the last blank before
    // that point, outside template brackets (which skips the return type).
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < pretty.size(); ++i) {
        char c = pretty[i];
        if (c == '<') {
            ++angle;
        } else if (c == '>') {
            if (angle > 0) --angle;
        } else if (angle == 0 && c == ' ') {
            start = i + 1;
        } else if (angle == 0 && c == '(') {
            std::string_view before = pretty.substr(0, i);
            if (before.size() >= 8 && before.substr(before.size() - 8) == "operator" &&
                i + 1 < pretty.size() && pretty[i + 1] == ')') {
                ++i;  // "operator()": the parameters follow
                continue;
            }
            return std::string(pretty.substr(start, i - start));
        }
    }
    return std::string(pretty.substr(start));
}

}  // namespace platform
