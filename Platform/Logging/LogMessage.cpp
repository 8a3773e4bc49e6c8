/*
 * Derives a source file's bare name from its path, accepting both slash styles.
 */
#include "Platform/Logging/LogMessage.h"

namespace platform {

std::string LogMessage::fileName() const {
    std::string name = file;
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    auto dot = name.rfind('.');
    // A leading dot stays: ".env" is kept whole, while "a.tar.gz" becomes "a.tar".
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name;
}

}  // namespace platform
