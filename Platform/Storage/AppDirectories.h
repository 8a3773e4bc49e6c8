// The process-wide place for the host app's directories. The host app sets
// its private data directory before the SDK writes anything; the kit keeps
// its files there (user defaults) and in its "Documents" sub-directory (the
// local store). Nothing is chosen on the app's behalf: until the host app
// sets a directory, there is none. Any thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

class AppDirectories {
public:
    // An empty path clears the setting.
    static void setDataDirectory(const std::string& path);
    static std::optional<std::string> dataDirectory();
    // "<data directory>/Documents".
    static std::optional<std::string> documentsDirectory();

    // Creates `path` and any missing parents with mode 0700 (existing
    // directories keep their mode). False, with `error` set, when it cannot
    // or when `path` exists and is not a directory.
    static bool createPrivateDirectory(const std::string& path, std::string* error = nullptr);
};

}  // namespace platform
