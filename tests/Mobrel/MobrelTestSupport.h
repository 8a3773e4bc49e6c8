// Shared by the record and envelope tests: bytes from text, a captured
// console, and the device pinned to a Gregorian POSIX locale in Berlin.
//
// Every test of this binary starts and ends with the platform client's
// process-wide state as a fresh process has it (resetPlatformClientState(),
// run around each test by MobrelTestEnvironment.cpp), so that the whole binary
// passes in one process and in any order.
#pragma once

#include "Mobrel/Utility/MobrelJSONReader.h"
#include "Mobrel/Utility/MobrelJSONWriter.h"

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace mobrel::testing {

inline platform::Bytes bytes(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }
inline std::string text(const platform::Bytes& data) { return std::string(data.begin(), data.end()); }

// Seconds since 1970 of a wall-clock time in Berlin in summer (UTC+2).
inline double berlinSummer(double utcSeconds) { return utcSeconds - 2 * 3600; }

// The platform client's settings as the configuration functions and the
// stored fields show them.
struct PlatformClientSettings {
    bool testMode = false;
    std::string apiKey, sessionKey, hostName, url;  // the getters' texts
    std::optional<std::string> storedApiKey, storedSessionKey, storedHostName;

    static PlatformClientSettings current();
    bool operator==(const PlatformClientSettings&) const = default;
};
void PrintTo(const PlatformClientSettings& settings, std::ostream* out);

// The settings as the test program found them, read before any test ran.
const PlatformClientSettings& platformClientSettingsAtStart();

// Puts back what a fresh process has: no API key, no session key, no host
// name chosen, test mode on, no reader-transaction delegate; and the platform
// layers the tests replace (console sink, locale, time zone, clock, HTTP
// client, scheduler) back to their defaults.
void resetPlatformClientState();

// An object's standard description: "<ClassName: 0x…>", its address in hex.
std::string objectDescription(std::string_view className, const void* object);

class PinnedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Locale::setCurrentLocale(platform::Locale("en_US_POSIX"));
        platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Europe/Berlin"));
        platform::ConsoleOutput::setSink(console);
    }
    void TearDown() override {
        platform::ConsoleOutput::setSink(nullptr);
        platform::Locale::setCurrentLocale(std::nullopt);
        platform::TimeZone::setDeviceTimeZone(std::nullopt);
    }

    template <class T>
    static MobrelJSONReader::Decoded<T> decode(std::string_view json) {
        return MobrelJSONReader::decode<T>(bytes(json));
    }
    template <class T>
    static std::string encode(const T& record) {
        const auto result = MobrelJSONWriter::encode(record);
        EXPECT_FALSE(result.error);
        return result.data ? text(*result.data) : std::string();
    }

    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
};

}  // namespace mobrel::testing
