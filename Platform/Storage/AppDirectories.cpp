/*
 * Keeps one process-wide data directory path behind a mutex and creates directory chains on disk.
 * The setter and getter copy the path under the lock, and the documents path is derived from the
 * getter at each call, so it follows a later change. Creating directories touches neither the lock
 * nor the stored path.
 */
#include "Platform/Storage/AppDirectories.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

namespace {
std::mutex& directoryMutex() {
    static std::mutex m;
    return m;
}
std::string& dataDirectorySlot() {
    static std::string path;
    return path;
}
}  // namespace

void AppDirectories::setDataDirectory(const std::string& path) {
    std::lock_guard lock(directoryMutex());
    dataDirectorySlot() = path;
}

std::optional<std::string> AppDirectories::dataDirectory() {
    std::lock_guard lock(directoryMutex());
    if (dataDirectorySlot().empty()) return std::nullopt;
    return dataDirectorySlot();
}

std::optional<std::string> AppDirectories::documentsDirectory() {
    // Takes no lock here: dataDirectory locks the same mutex, which is not recursive.
    auto data = dataDirectory();
    if (!data) return std::nullopt;
    return *data + "/Documents";
}

bool AppDirectories::createPrivateDirectory(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no directory given";
        return false;
    }
    // Walk down from the root, creating what is missing, one level at a time.
    std::size_t pos = 0;
    // The search starts at index 1, past a leading slash: "/a/b" gives "/a", then "/a/b". Levels
    // made before a failure stay in place.
    while (true) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (!part.empty()) {
            if (::mkdir(part.c_str(), 0700) == 0) {
                ::chmod(part.c_str(), 0700);  // the umask may have taken bits we want
            } else {
                // Saved at once, because the stat below may overwrite errno.
                int err = errno;
                struct stat st {};
                // An existing directory may report something other than EEXIST, such as a
                // read-only file system, so stat decides. A plain file passes with EEXIST and is
                // caught at the next level or by the final check.
                if (err != EEXIST && !(::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
                    if (error) *error = "cannot create " + part + ": " + std::strerror(err);
                    return false;
                }
            }
        }
        if (pos == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = path + " is not a directory";
        return false;
    }
    return true;
}

}  // namespace platform
