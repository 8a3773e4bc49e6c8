/*
 * Builds a log line by appending the message's parts in a fixed order to its formatted time stamp,
 * with a separate function choosing the level tag.
 */
#include "Trovix/Core/Manager/TVXLogFormatter.h"

#include "Platform/Logging/LogMessage.h"
#include "Trovix/Core/Categories/NSDateHelper.h"

namespace trovix {

const char* TVXLogFormatter::levelTagForFlag(platform::LogFlag flag) {
    switch (flag) {
        case platform::LogFlag::Error: return "🚫😿 #ERROR --->";
        case platform::LogFlag::Warning: return "🚧 #WARNING --->";
        case platform::LogFlag::Info: return "💁 #INFO --->";
        // Each flag not listed above gets the verbose tag, so the result is never null.
        default: return "😏 #VERBOSE --->";
    }
}

std::string TVXLogFormatter::formatLogMessage(const platform::LogMessage& message) {
    std::string line = NSDateHelper::stringFromDate(message.timestamp, "yyyy/MM/dd HH:mm:ss:SSS");
    line += ' ';
    line += message.fileName();
    line += ' ';
    line += message.function;
    line += ' ';
    line += std::to_string(message.line);
    line += ": ";
    line += levelTagForFlag(message.flag);
    line += ' ';
    line += message.message;
    return line;
}

}  // namespace trovix
