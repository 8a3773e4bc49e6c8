// Around every test of this binary: the platform client's process-wide state
// put back to what a fresh process has, before the test's fixture is made and
// after it is gone (on failure too). A listener rather than a fixture base,
// so that plain tests and fixtures of their own get it as well.
#include "tests/Mobrel/MobrelTestSupport.h"

#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelRDRTransMgr.h"
#include "Mobrel/Utility/MobrelGlobals.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Network/HttpClient.h"
#include "Platform/Text/Date.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace mobrel::testing {

namespace {

std::optional<PlatformClientSettings>& startSettings() {
    static std::optional<PlatformClientSettings> settings;
    return settings;
}

class PlatformClientStateListener : public ::testing::EmptyTestEventListener {
    // Before any test: what the library gives a fresh process.
    void OnTestProgramStart(const ::testing::UnitTest&) override { startSettings() = PlatformClientSettings::current(); }
    void OnTestStart(const ::testing::TestInfo&) override { resetPlatformClientState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetPlatformClientState(); }
};

// The listener list owns the listener; appended before main runs the tests.
[[maybe_unused]] const bool listenerAppended = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlatformClientStateListener);
    return true;
}();

void printOptional(std::ostream* out, const char* name, const std::optional<std::string>& value) {
    *out << ", " << name << "=" << (value ? "\"" + *value + "\"" : std::string("absent"));
}

}  // namespace

PlatformClientSettings PlatformClientSettings::current() {
    const MobrelGlobals& globals = MobrelGlobals::sharedInstance();
    return {MobrelGetTestMode(), MobrelGetApiKey(),      MobrelGetSessionKey(),
            MobrelGetAPIHostname(), MobrelGetAPIURL(),   globals.ApiKey(),
            globals.SessionKey(),   globals.ZWLWhiteLabelAPIHostName()};
}

void PrintTo(const PlatformClientSettings& s, std::ostream* out) {
    *out << "{testMode=" << s.testMode << ", apiKey=\"" << s.apiKey << "\", sessionKey=\"" << s.sessionKey
         << "\", hostName=\"" << s.hostName << "\", url=\"" << s.url << "\"";
    printOptional(out, "storedApiKey", s.storedApiKey);
    printOptional(out, "storedSessionKey", s.storedSessionKey);
    printOptional(out, "storedHostName", s.storedHostName);
    *out << "}";
}

const PlatformClientSettings& platformClientSettingsAtStart() {
    // Only absent when the listener above is not linked in.
    if (!startSettings()) throw std::logic_error("the platform client's start settings were not read");
    return *startSettings();
}

void resetPlatformClientState() {
    // The configuration functions cannot make the host name absent again: the
    // stored field can.
    MobrelSetKeys(std::nullopt, std::nullopt);
    MobrelSetTestMode(true);
    MobrelGlobals::sharedInstance().setZWLWhiteLabelAPIHostName(std::nullopt);
    MobrelRDRTransMgr::sharedInstance().setDelegate(nullptr);

    platform::ConsoleOutput::setSink(nullptr);
    platform::Locale::setCurrentLocale(std::nullopt);
    platform::TimeZone::setDeviceTimeZone(std::nullopt);
    platform::Date::setClock(nullptr);
    platform::HttpClient::setCurrent(nullptr);
    platform::Scheduler::setCurrent(nullptr);
}

std::string objectDescription(std::string_view className, const void* object) {
    std::ostringstream text;
    text << "<" << className << ": 0x" << std::hex << reinterpret_cast<std::uintptr_t>(object) << ">";
    return text.str();
}

}  // namespace mobrel::testing
