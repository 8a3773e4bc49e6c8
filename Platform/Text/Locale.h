// A locale, named by its identifier ("en_US_POSIX", "de_DE", "th_TH@calendar=gregorian").
// Value type; any thread. It decides the names of months and days, the digits
// and the calendar system of the formatters and calendars built with it.
//
// `currentLocale()` is the user's locale: the one set with `setCurrentLocale`
// (host apps and tests), otherwise the one the process environment names
// (LC_ALL, then LC_TIME, then LANG; "C", "POSIX" and no setting mean
// "en_US_POSIX").
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

class Locale {
public:
    // The identifier is taken as given (ICU form: language, region, keywords).
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}
    static Locale localeWithLocaleIdentifier(const std::string& identifier) { return Locale(identifier); }

    // The fixed locale for texts that machines read.
    static Locale posixLocale() { return Locale("en_US_POSIX"); }

    // The user's locale. Thread-safe.
    static Locale currentLocale();
    // Replaces the user's locale for the whole process; nullopt brings back the
    // environment's. Thread-safe; formatters and calendars already built keep
    // the locale they were built with.
    static void setCurrentLocale(std::optional<Locale> locale);
    // The locale the process environment names, as described above
    // ("de_DE.UTF-8" names "de_DE").
    static Locale environmentLocale();

    const std::string& localeIdentifier() const { return identifier_; }

    bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

private:
    std::string identifier_;
};

}  // namespace platform
