// User defaults: a small store of named settings kept as an XML property list
// file in the app's private data directory. Every change is written through
// to the file at once (atomically, mode 0600, in a directory created 0700);
// a change that could not be written stays pending and `synchronize` (or the
// next change) tries again.
//
// `standardUserDefaults()` keeps its file at "<data directory>/UserDefaults.plist"
// (AppDirectories) and follows that setting: when the directory is set or
// changed, the next call reads the file found there and lays the changes not
// yet written on top. Until the host app sets a data directory the values
// live in memory only and `synchronize` answers false.
//
// A file that cannot be read or does not hold a dictionary is damaged: it is
// renamed aside, next to it ("<file>.damaged-XXXXXX", mode 0600), and logged
// at error level before anything is written; the defaults then start empty.
// When it cannot be moved aside, nothing is written over it and changes stay
// in memory (`synchronize` answers false). Stored unsigned integers read back
// as signed when they fit. Every operation may be called from any thread.
#pragma once

#include "Platform/Records/Value.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();

    // Defaults kept in the file at `filePath` (its directory is created 0700
    // when missing).
    explicit UserDefaults(std::string filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<Value> objectForKey(const std::string& key) const;
    Lookup<std::string> stringForKey(const std::string& key) const;
    Lookup<bool> boolForKey(const std::string& key) const;
    Lookup<std::int64_t> integerForKey(const std::string& key) const;
    Lookup<double> doubleForKey(const std::string& key) const;
    Lookup<Bytes> dataForKey(const std::string& key) const;
    Lookup<Date> dateForKey(const std::string& key) const;
    Lookup<Array> arrayForKey(const std::string& key) const;
    Lookup<Dictionary> dictionaryForKey(const std::string& key) const;
    Dictionary dictionaryRepresentation() const;

    // A null value removes the key. Throws PropertyListError (and changes
    // nothing) for a value that a property list cannot hold: an object
    // reference, or a null inside an array or dictionary.
    void setObject(const Value& value, const std::string& key);
    void setString(const std::string& value, const std::string& key) { setObject(Value(value), key); }
    void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
    void setInteger(std::int64_t value, const std::string& key) { setObject(Value(static_cast<long long>(value)), key); }
    void setDouble(double value, const std::string& key) { setObject(Value(value), key); }
    void removeObjectForKey(const std::string& key) { setObject(Value(), key); }

    // Writes pending changes; true when the file holds every value.
    bool synchronize();

private:
    struct FollowDataDirectory {};
    explicit UserDefaults(FollowDataDirectory);

    std::string currentPathLocked() const;
    void bindLocked() const;
    void readFileLocked(const std::string& path) const;
    bool writeLocked() const;

    mutable std::mutex mutex_;
    bool followsDataDirectory_ = false;
    std::string fixedPath_;
    mutable bool loaded_ = false;
    mutable std::string boundPath_;  // the file `values_` belongs to; empty: memory only
    mutable bool keepsDamagedFile_ = false;  // the bound file is damaged and could not be moved aside
    mutable Dictionary values_;
    mutable std::map<std::string, std::optional<Value>> unsaved_;  // changes not yet in the file
};

}  // namespace platform
