#include "Platform/Storage/UserDefaults.h"

#include "Platform/Storage/AppDirectories.h"
#include "Platform/Resources/PropertyList.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace {
constexpr const char* kFileName = "UserDefaults.plist";
}

UserDefaults& UserDefaults::standardUserDefaults() {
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
    if (loaded_ && path == boundPath_) return;
    values_.clear();
    if (!path.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            auto value = PropertyList::readFile(path);
            if (value && value->ifDictionary()) values_ = *value->ifDictionary();
        }
    }
    for (const auto& [key, change] : unsaved_) {
        if (change) values_.set(key, *change);
        else values_.remove(key);
    }
    boundPath_ = path;
    loaded_ = true;
    if (!unsaved_.empty()) writeLocked();
}

bool UserDefaults::writeLocked() const {
    if (boundPath_.empty()) return false;
    std::filesystem::path parent = std::filesystem::path(boundPath_).parent_path();
    if (!parent.empty() && !AppDirectories::createPrivateDirectory(parent.string())) return false;
    if (!PropertyList::writeFile(boundPath_, Value(values_))) return false;
    unsaved_.clear();
    return true;
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    bindLocked();
    const Value* v = values_.get(key);
    if (!v) return std::nullopt;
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
    writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    bindLocked();
    if (boundPath_.empty()) return false;
    return unsaved_.empty() || writeLocked();
}

}  // namespace platform
