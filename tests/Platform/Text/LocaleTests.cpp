#include "Platform/Text/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {
void setOrUnset(const char* name, const char* value) {
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}
}  // namespace

// The environment's locale follows POSIX precedence and drops encodings; C and POSIX mean en_US_POSIX.
TEST(Locale, EnvironmentLocale_Variables_PrecedenceAndMapping) {
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8", "de_DE"},
        {nullptr, "fr_FR.UTF-8@euro", "en_GB.UTF-8", "fr_FR"},
        {nullptr, nullptr, "en_GB.UTF-8", "en_GB"},
        {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
        {"POSIX", nullptr, nullptr, "en_US_POSIX"},
        {nullptr, nullptr, "th_TH@calendar=gregorian", "th_TH@calendar=gregorian"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        setOrUnset("LC_ALL", c.all);
        setOrUnset("LC_TIME", c.time);
        setOrUnset("LANG", c.lang);
        EXPECT_EQ(Locale::environmentLocale().localeIdentifier(), c.expected);
        EXPECT_EQ(Locale::currentLocale().localeIdentifier(), c.expected);
    }
}

// A set user locale replaces the environment's until it is reset.
TEST(Locale, CurrentLocale_SetAndReset_FollowsSettingThenEnvironment) {
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    Locale::setCurrentLocale(Locale("en_GB"));
    EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "en_GB");
    Locale::setCurrentLocale(std::nullopt);
    EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "de_DE");
    EXPECT_EQ(Locale::posixLocale().localeIdentifier(), "en_US_POSIX");
}
