#include "Platform/Resources/Bundle.h"

#include "Platform/Resources/PropertyList.h"
#include "Platform/Resources/StringTable.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

// The build names the staged bundle of its build tree, the directory its
// Platform library is built in, and the installed bundle's place relative to
// the installed library directory. A build that gives only the first (a
// static test build) always uses it.
#ifndef TROVIX_DEFAULT_BUNDLE_DIR
#define TROVIX_DEFAULT_BUNDLE_DIR ""
#endif

namespace platform {

namespace fs = std::filesystem;

namespace {

struct Slots {
    std::mutex mutex;
    std::string mainDirectory;  // empty: the default
    std::string sdkDirectory;   // empty: the default
    std::shared_ptr<const Bundle> main;
    std::shared_ptr<const Bundle> sdk;
    std::optional<std::vector<std::string>> languages;
};

Slots& slots() {
    static Slots s;
    return s;
}

// String tables once read, by path. An entry answers while the file keeps its
// time and size, so a lookup costs a stat rather than a parse; a table that
// could not be read is remembered as such the same way.
struct ReadTable {
    fs::file_time_type time;
    std::uintmax_t size = 0;
    std::shared_ptr<const StringTable::Entries> entries;  // null: unreadable
};

std::shared_ptr<const StringTable::Entries> stringTable(const fs::path& file) {
    static std::mutex mutex;
    static std::map<std::string, ReadTable> tables;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return nullptr;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return nullptr;
    const auto size = fs::file_size(file, ec);
    if (ec) return nullptr;
    const std::string key = file.string();
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = tables.find(key);
        if (it != tables.end() && it->second.time == time && it->second.size == size) return it->second.entries;
    }
    std::shared_ptr<const StringTable::Entries> entries;
    if (auto read = StringTable::readFile(key)) entries = std::make_shared<const StringTable::Entries>(std::move(*read));
    std::lock_guard<std::mutex> lock(mutex);
    tables[key] = ReadTable{time, size, entries};
    return entries;
}

// An object of this library: its address tells which file the library was
// loaded from.
const char libraryAnchor = 0;

// The SDK bundle when no directory is set: the build tree's staged copy while
// the library runs from the directory it was built in, else the bundle
// installed beside it (<prefix>/share/Trovix/Bundle for <prefix>/lib). Links
// are resolved first, so a library reached through /lib -> /usr/lib or a
// libPlatform.so.0 link finds the bundle of the prefix its file is in.
std::string defaultSdkBundleDirectory() {
#if defined(TROVIX_BUILD_LIBRARY_DIR) && defined(TROVIX_INSTALLED_BUNDLE_RELATIVE_DIR)
    Dl_info info{};
    if (dladdr(&libraryAnchor, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        std::error_code ec;
        fs::path library = fs::canonical(info.dli_fname, ec);
        if (!ec) {
            fs::path directory = library.parent_path();
            fs::path buildDirectory = fs::weakly_canonical(TROVIX_BUILD_LIBRARY_DIR, ec);
            if (ec || directory != buildDirectory)
                return (directory / TROVIX_INSTALLED_BUNDLE_RELATIVE_DIR).lexically_normal().string();
        }
    }
#endif
    return TROVIX_DEFAULT_BUNDLE_DIR;
}

std::string programDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

bool isPlainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// "de_DE.UTF-8@euro" -> {"de_DE", "de"}.
void addLocale(std::vector<std::string>& out, std::string locale) {
    auto cut = locale.find_first_of(".@");
    if (cut != std::string::npos) locale.erase(cut);
    if (locale.empty() || locale == "C" || locale == "POSIX" || !isPlainName(locale)) return;
    auto add = [&](const std::string& l) {
        for (const auto& e : out)
            if (e == l) return;
        out.push_back(l);
    };
    add(locale);
    auto sep = locale.find_first_of("_-");
    if (sep != std::string::npos) add(locale.substr(0, sep));
}

std::vector<std::string> languagesFromEnvironment() {
    std::vector<std::string> out;
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    std::string list = env("LANGUAGE");
    std::size_t start = 0;
    while (!list.empty() && start <= list.size()) {
        auto end = list.find(':', start);
        addLocale(out, list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = env(name);
        if (!v.empty()) {
            addLocale(out, v);
            break;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const Bundle> Bundle::mainBundle() {
    auto& s = slots();
    std::lock_guard lock(s.mutex);
    if (!s.main) s.main = std::make_shared<Bundle>(s.mainDirectory.empty() ? programDirectory() : s.mainDirectory);
    return s.main;
}

std::shared_ptr<const Bundle> Bundle::sdkBundle() {
    auto& s = slots();
    std::lock_guard lock(s.mutex);
    if (!s.sdk) s.sdk = std::make_shared<Bundle>(s.sdkDirectory.empty() ? defaultSdkBundleDirectory() : s.sdkDirectory);
    return s.sdk;
}

void Bundle::setMainBundleDirectory(const std::string& path) {
    auto& s = slots();
    std::lock_guard lock(s.mutex);
    s.mainDirectory = path;
    s.main.reset();
}

void Bundle::setSdkBundleDirectory(const std::string& path) {
    auto& s = slots();
    std::lock_guard lock(s.mutex);
    s.sdkDirectory = path;
    s.sdk.reset();
}

std::vector<std::string> Bundle::preferredLanguages() {
    {
        auto& s = slots();
        std::lock_guard lock(s.mutex);
        if (s.languages) return *s.languages;
    }
    return languagesFromEnvironment();
}

void Bundle::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    auto& s = slots();
    std::lock_guard lock(s.mutex);
    s.languages = std::move(languages);
}

Bundle::Bundle(std::string directory) : path_(std::move(directory)) {
    std::error_code ec;
    fs::path info = fs::path(path_) / "Info.plist";
    if (!fs::is_regular_file(info, ec)) return;
    auto value = PropertyList::readFile(info.string());
    if (value && value->ifDictionary()) info_ = *value->ifDictionary();
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    return info_.text("CFBundleIdentifier").optional();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    if (!isPlainName(name) || (!type.empty() && !isPlainName(type))) return std::nullopt;
    std::string file(name);
    if (!type.empty()) file.append(".").append(type);
    std::error_code ec;
    fs::path path = fs::path(path_) / file;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path.string();
}

std::string Bundle::localizedString(const std::string& key, std::string_view table, const std::string& value) const {
    std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
    if (isPlainName(tableName)) {
        std::string file = tableName + ".strings";
        std::vector<fs::path> candidates;
        for (const auto& language : preferredLanguages())
            if (isPlainName(language)) candidates.push_back(fs::path(path_) / (language + ".lproj") / file);
        candidates.push_back(fs::path(path_) / file);
        for (const auto& candidate : candidates) {
            auto entries = stringTable(candidate);
            if (!entries) continue;
            auto it = entries->find(key);
            if (it != entries->end()) return it->second;
        }
    }
    return value.empty() ? key : value;
}

}  // namespace platform
