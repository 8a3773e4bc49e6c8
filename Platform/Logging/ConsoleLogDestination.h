// The console destination: each line goes to standard error (or standard
// output) through spdlog's console sink and is flushed before the call
// returns. Any thread; writes are serialised.
#pragma once

#include "Platform/Logging/LogDestination.h"

#include <memory>

namespace platform {

class ConsoleLogDestination : public LogDestination {
public:
    enum class Stream { StandardError, StandardOutput };

    explicit ConsoleLogDestination(Stream stream = Stream::StandardError);
    ~ConsoleLogDestination() override;

protected:
    void writeLine(const LogMessage& message, const std::string& line) override;

private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};

}  // namespace platform
