// Shared by the record and envelope tests: bytes from text, a captured
// console, and the device pinned to a Gregorian POSIX locale in Berlin.
#pragma once

#include "Mobrel/Utility/MobrelJSONReader.h"
#include "Mobrel/Utility/MobrelJSONWriter.h"

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace mobrel::testing {

inline platform::Bytes bytes(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }
inline std::string text(const platform::Bytes& data) { return std::string(data.begin(), data.end()); }

// Seconds since 1970 of a wall-clock time in Berlin in summer (UTC+2).
inline double berlinSummer(double utcSeconds) { return utcSeconds - 2 * 3600; }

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
