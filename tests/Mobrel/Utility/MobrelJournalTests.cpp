/*
 * Checks the five-line block that the journal prints for one message: an empty line, a heading
 * with source and time, the message, a rule and an empty line. The fixture swaps the console for a
 * capturing sink and pins locale, zone and clock, since the heading depends on all of them. Each
 * test logs through the shared journal and then compares what the sink caught. These settings are
 * global, so they are put in place before each test and cleared after it.
 */
#include "Mobrel/Utility/MobrelJournal.h"

#include "Mobrel/Requests/MobrelMaster.h"

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <gtest/gtest.h>

namespace mobrel {
namespace {

// Has no members, so the journal finds no description and prints "---" in its place.
struct SilentSource {};

class MobrelJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ConsoleOutput::setSink(console);
        platform::Locale::setCurrentLocale(platform::Locale("de_DE"));
        platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Europe/Berlin"));
        // 2024-01-02 14:04:00 UTC, 15:04 in Berlin.
        platform::Date::setClock([] { return platform::Date(1704204240.0); });
    }
    // Without these resets the fixed clock, zone and locale would stay in force for later tests in
    // the same process.
    void TearDown() override {
        platform::ConsoleOutput::setSink(nullptr);
        platform::Locale::setCurrentLocale(std::nullopt);
        platform::TimeZone::setDeviceTimeZone(std::nullopt);
        platform::Date::setClock(nullptr);
    }
    // GoogleTest builds a new fixture for each test, so each one starts with an empty capture.
    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
};

// Sources with and without a description (the platform master's: its class
// and address), and an empty message: always five lines.
TEST_F(MobrelJournalTest, LogToConsole_Sources_FiveLines) {
    struct Case {
        const char* scenario;
        std::function<void()> log;
        std::vector<std::string> lines;
    };
    // The heading contains the object's address, so the object logged must be the very one the
    // expected text was built from; a copy would print another address.
    const MobrelMaster described;
    const SilentSource silent;
    auto shared = std::make_shared<MobrelMaster>();
    std::shared_ptr<MobrelMaster> none;
    // For a shared pointer the address expected is that of the object it points to, not of the
    // pointer.
    const auto heading = [](const MobrelMaster* master) {
        return " *** " + testing::objectDescription("MobrelMaster", master) + " At- 02.01.24, 15:04:";
    };
    const std::string describedHeading = heading(&described), sharedHeading = heading(shared.get());
    // The closures capture the sources by reference and run only in the loop below, while those
    // locals are still alive.
    const Case cases[] = {
        {"described source", [&] { MobrelJournal::sharedInstance().logToConsole(described, "step 1"); },
         {"", describedHeading, "step 1", "--- ", ""}},
        {"source without description", [&] { MobrelJournal::sharedInstance().logToConsole(silent, "step 2"); },
         {"", " *** --- At- 02.01.24, 15:04:", "step 2", "--- ", ""}},
        {"empty message", [&] { MobrelJournal::sharedInstance().logToConsole(described, ""); },
         {"", describedHeading, "", "--- ", ""}},
        {"text source", [&] { MobrelJournal::sharedInstance().logToConsole(std::string("Refund"), "m"); },
         {"", " *** Refund At- 02.01.24, 15:04:", "m", "--- ", ""}},
        {"shared source", [&] { MobrelJournal::sharedInstance().logToConsole(shared, "m"); },
         {"", sharedHeading, "m", "--- ", ""}},
        {"null source", [&] { MobrelJournal::sharedInstance().logToConsole(none, "m"); },
         {"", " *** --- At- 02.01.24, 15:04:", "m", "--- ", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The sink gathers lines across calls, so without this the second case would also see the
        // five lines of the first.
        console->clear();
        c.log();
        EXPECT_EQ(console->lines(), c.lines);
    }
}

// The time follows the current locale and zone of each call.
TEST_F(MobrelJournalTest, LogToConsole_OtherLocaleAndZone_ShortStylesOfThose) {
    // 14:04 UTC is 23:04 in Tokyo, nine hours ahead. The British short date has a four-digit year,
    // where the German one has two digits.
    platform::Locale::setCurrentLocale(platform::Locale("en_GB"));
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Asia/Tokyo"));
    MobrelJournal::sharedInstance().logToConsole(SilentSource{}, "x");
    // Stops the test before the heading is read by index from a list that may be too short.
    ASSERT_EQ(console->lines().size(), 5u);
    EXPECT_EQ(console->lines()[1], " *** --- At- 02/01/2024, 23:04:");
}

}  // namespace
}  // namespace mobrel
