/*
 * Settings are served from an in-memory dictionary bound to one file path. Public operations take
 * the mutex and run bindLocked first, which loads the file on the first call or after the path has
 * changed and lays pending changes over what it read. A change goes into both the dictionary and
 * the pending map, and a successful write empties that map. Methods ending in Locked expect the
 * mutex to be held already; it is not recursive, so they must not call the public operations.
 */
#include "Platform/Storage/UserDefaults.h"

#include "Platform/Storage/AppDirectories.h"
#include "Platform/Logging/Log.h"
#include "Platform/Resources/PropertyList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

constexpr const char* kFileName = "UserDefaults.plist";

// Renames the damaged file at `path` to a fresh name next to it, mode 0600;
// the new name, or nothing with `error` set.
std::optional<std::string> moveAside(const std::string& path, std::string& error) {
    // mkstemp needs the six trailing X characters and overwrites them in place, so after the call
    // the string holds the name actually taken.
    std::string aside = path + ".damaged-XXXXXX";
    int fd = ::mkstemp(aside.data());  // reserves the name (mode 0600)
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    ::close(fd);
    // The rename replaces the empty placeholder in one step, so no other file can take the name in
    // between. Staying in the same directory keeps it on one file system, which rename requires.
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        // The error text is taken before unlink, which may overwrite errno.
        error = std::strerror(errno);
        ::unlink(aside.c_str());
        return std::nullopt;
    }
    // A rename carries the damaged file's own mode along, so a file that was 0644 would stay 0644
    // despite the placeholder's 0600.
    if (::chmod(aside.c_str(), 0600) != 0) {
        // It is aside and kept; only its mode is the old one.
        logError("User defaults: cannot make " + aside + " private: " + std::strerror(errno));
    }
    return aside;
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
    // Construction touches no file; loading waits for the first operation.
    static UserDefaults defaults{FollowDataDirectory{}};
    return defaults;
}

UserDefaults::UserDefaults(std::string filePath) : fixedPath_(std::move(filePath)) {}

UserDefaults::UserDefaults(FollowDataDirectory) : followsDataDirectory_(true) {}

std::string UserDefaults::currentPathLocked() const {
    if (!followsDataDirectory_) return fixedPath_;
    auto dir = AppDirectories::dataDirectory();
    return dir ? *dir + "/" + kFileName : std::string();
}

void UserDefaults::bindLocked() const {
    std::string path = currentPathLocked();
    // While the path stays the same the file is not read again, so edits made to it by others go
    // unnoticed.
    if (loaded_ && path == boundPath_) return;
    // Values from the previous file do not move to the new one, only unsaved changes do. If y=2
    // was set in memory and the new file holds x=5 and y=1, the result is x=5 and y=2.
    values_.clear();
    keepsDamagedFile_ = false;
    if (!path.empty()) readFileLocked(path);
    // An empty optional records a removal; without replaying it, the key would come back from the
    // file just read.
    for (const auto& [key, change] : unsaved_) {
        if (change) values_.set(key, *change);
        else values_.remove(key);
    }
    // Must be set before the write below, which takes its target from boundPath_.
    boundPath_ = path;
    loaded_ = true;
    if (!unsaved_.empty()) writeLocked();
}

void UserDefaults::readFileLocked(const std::string& path) const {
    std::error_code ec;
    // A missing file, or one whose status cannot be read, is not damage: the values just start
    // empty.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    // The parser's own error text is not logged: it may quote the stored values.
    auto value = PropertyList::readFile(path);
    if (value && value->ifDictionary()) {
        values_ = *value->ifDictionary();
        return;
    }
    const std::string why = value ? "it does not hold a dictionary" : "it cannot be read as a property list";
    std::string moveError;
    if (auto aside = moveAside(path, moveError)) {
        logError("User defaults: the file " + path + " is damaged (" + why + "); kept aside as " + *aside +
                 ", starting empty");
    } else {
        // Blocks writeLocked until bindLocked moves to another path and clears the flag.
        keepsDamagedFile_ = true;
        logError("User defaults: the file " + path + " is damaged (" + why + ") and cannot be kept aside (" +
                 moveError + "); it is left as it is and changes stay in memory");
    }
}

bool UserDefaults::writeLocked() const {
    if (boundPath_.empty() || keepsDamagedFile_) return false;
    std::filesystem::path parent = std::filesystem::path(boundPath_).parent_path();
    if (!parent.empty() && !AppDirectories::createPrivateDirectory(parent.string())) return false;
    if (!PropertyList::writeFile(boundPath_, Value(values_))) return false;
    // The file now holds the whole dictionary, not just the latest change, so one success settles
    // everything that was pending.
    unsaved_.clear();
    return true;
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    const Value* v = values_.get(key);
    if (!v) return std::nullopt;
    // Copied while the lock is held, because the pointer leads into values_ and a later change
    // could invalidate it.
    return *v;
}

Lookup<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.text(key);
}

Lookup<bool> UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.boolean(key);
}

Lookup<std::int64_t> UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.signedInteger(key);
}

Lookup<double> UserDefaults::doubleForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.number(key);
}

Lookup<Bytes> UserDefaults::dataForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.bytes(key);
}

Lookup<Date> UserDefaults::dateForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.date(key);
}

Lookup<Array> UserDefaults::arrayForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.array(key);
}

Lookup<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_.dictionary(key);
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    bindLocked();
    return values_;
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    // The serialized result is dropped; the call is made only for the exception it throws. A
    // top-level null skips it because it means removal.
    if (!value.isNull()) PropertyList::serialize(value);  // refuses what no file could hold, before any change
    std::lock_guard lock(mutex_);
    bindLocked();
    if (value.isNull()) {
        values_.remove(key);
        unsaved_[key] = std::nullopt;
    } else {
        values_.set(key, value);
        unsaved_[key] = value;
    }
    // The result is ignored: after a failure the change is still in unsaved_ for a later attempt.
    writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    bindLocked();
    if (boundPath_.empty()) return false;
    // bindLocked may already have written the pending changes, which leaves nothing to do here.
    return unsaved_.empty() || writeLocked();
}

}  // namespace platform
