/*
 * Checks which locale counts as current: one set in the process, or else the one named by LC_ALL,
 * LC_TIME and LANG, in that order. A change to the variables shows in the next answer, so the
 * table can run in one process. Both tests touch state shared by the whole process.
 */
#include "Platform/Text/Locale.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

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
    testsupport::ScopedEnvironment environment;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Null entries are passed on too: the first case's LC_ALL would otherwise still outrank
        // the second's LC_TIME.
        environment.set("LC_ALL", c.all);
        environment.set("LC_TIME", c.time);
        environment.set("LANG", c.lang);
        EXPECT_EQ(Locale::environmentLocale().localeIdentifier(), c.expected);
        EXPECT_EQ(Locale::currentLocale().localeIdentifier(), c.expected);
    }
}

// A set user locale replaces the environment's until it is reset.
TEST(Locale, CurrentLocale_SetAndReset_FollowsSettingThenEnvironment) {
    testsupport::ScopedEnvironment environment;
    environment.set("LC_ALL", "de_DE.UTF-8");
    Locale::setCurrentLocale(Locale("en_GB"));
    EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "en_GB");
    // Left set, en_GB would hide the variables from tests run later in this process.
    Locale::setCurrentLocale(std::nullopt);
    EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "de_DE");
    EXPECT_EQ(Locale::posixLocale().localeIdentifier(), "en_US_POSIX");
}
