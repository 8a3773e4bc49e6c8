#include "Platform/Text/Locale.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// A POSIX locale name ("de_DE.UTF-8", "de_DE.UTF-8@euro") as an ICU locale
// identifier ("de_DE"): the encoding and a POSIX modifier are dropped, an ICU
// keyword part ("@calendar=gregorian") is kept.
std::string identifierFromPosixName(const std::string& name) {
    std::string id = name;
    const auto at = id.find('@');
    std::string keywords;
    if (at != std::string::npos) {
        keywords = id.substr(at);
        id.erase(at);
        if (keywords.find('=') == std::string::npos) keywords.clear();  // a POSIX modifier
    }
    const auto dot = id.find('.');
    if (dot != std::string::npos) id.erase(dot);
    if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
    return id + keywords;
}

std::mutex& localeMutex() {
    static std::mutex m;
    return m;
}
std::optional<Locale>& overrideSlot() {
    static std::optional<Locale> slot;
    return slot;
}

}  // namespace

Locale Locale::environmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return Locale(identifierFromPosixName(value));
    }
    return posixLocale();
}

Locale Locale::currentLocale() {
    {
        std::lock_guard lock(localeMutex());
        if (overrideSlot()) return *overrideSlot();
    }
    return environmentLocale();
}

void Locale::setCurrentLocale(std::optional<Locale> locale) {
    std::lock_guard lock(localeMutex());
    overrideSlot() = std::move(locale);
}

}  // namespace platform
