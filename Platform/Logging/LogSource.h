// Where a log call stands in the source: file, function and line. Made at the
// call site, normally by letting the default argument of the log functions
// capture the SourceLocation:
//
//   platform::logError("-----> Not Implemented.");                       // plain function name
//   platform::logError("...", LogSource::method("TrovixEndpoint",
//                                               "submitTransaction:resultHandler:"));
//                                      // "-[TrovixEndpoint submitTransaction:resultHandler:]"
//
// Value type; any thread.
#pragma once

#include "Platform/Logging/SourceLocation.h"

#include <string>
#include <string_view>

namespace platform {

class LogSource {
public:
    // Function name: the plain (qualified) name without return type and
    // parameters, e.g. "trovix::TrovixManager::initialize".
    LogSource(SourceLocation location = SourceLocation::current());

    // Function name in the form "-[Class operation]" for an operation of a class.
    static LogSource method(std::string_view className, std::string_view operation,
                            SourceLocation location = SourceLocation::current());

    const std::string& file() const { return file_; }
    const std::string& function() const { return function_; }
    unsigned long line() const { return line_; }

    // "void ns::Cls::op(int) const" -> "ns::Cls::op". Exposed for tests.
    static std::string plainFunctionName(std::string_view prettyName);

private:
    LogSource(std::string file, std::string function, unsigned long line);
    std::string file_;
    std::string function_;
    unsigned long line_ = 0;
};

}  // namespace platform
