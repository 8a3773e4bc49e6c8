// Turns one log message into the SDK's log line:
//   "<time stamp> <file> <function> <line>: <level tag> <text>"
// with the time stamp in "yyyy/MM/dd HH:mm:ss:SSS" (device time zone) and the
// level tag chosen by the message's flag. Runs under the logging facility's
// write lock; the shared date formatter it uses is taken under its own lock.
#pragma once

#include "Platform/Logging/LogFormatter.h"
#include "Platform/Records/Value.h"

#include <memory>

namespace trovix {

class TVXLogFormatter : public platform::LogFormatter {
public:
    std::string formatLogMessage(const platform::LogMessage& message) override;

    // Kept for callers that set one; the line format does not use it.
    std::shared_ptr<platform::Object> dateFormatter() const { return dateFormatter_; }
    void setDateFormatter(std::shared_ptr<platform::Object> formatter) { dateFormatter_ = std::move(formatter); }

    static const char* levelTagForFlag(platform::LogFlag flag);

private:
    std::shared_ptr<platform::Object> dateFormatter_;
};

}  // namespace trovix
