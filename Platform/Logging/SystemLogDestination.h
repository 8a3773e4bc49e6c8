// The system-log destination: each line goes to syslog(3) through spdlog's
// syslog sink, with the priority of its flag (error -> LOG_ERR, warning ->
// LOG_WARNING, info -> LOG_INFO, debug and verbose -> LOG_DEBUG). The log is
// opened on the first line written, not before.
//
// `sharedInstance()` is the process's one system-log destination (the SDK
// installs its formatter there). Any thread; writes are serialised.
//
// Test seam: `setWriter` diverts lines from the system log to a function (the
// fake backend), so a test can see exactly what would have reached it.
#pragma once

#include "Platform/Logging/LogDestination.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class SystemLogDestination : public LogDestination {
public:
    static std::shared_ptr<SystemLogDestination> sharedInstance();

    // `ident` is the syslog identity; empty means the program's name.
    explicit SystemLogDestination(std::string ident = {});
    ~SystemLogDestination() override;

    using Writer = std::function<void(LogFlag flag, const std::string& line)>;
    // Lines go to `writer` instead of the system log; an empty writer brings
    // the system log back.
    void setWriter(Writer writer);

protected:
    void writeLine(const LogMessage& message, const std::string& line) override;

private:
    struct Backend;
    std::mutex mutex_;
    std::string ident_;
    Writer writer_;
    std::unique_ptr<Backend> backend_;
};

}  // namespace platform
