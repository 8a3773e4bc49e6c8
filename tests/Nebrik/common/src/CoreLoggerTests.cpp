#include "Nebrik/common/src/CoreLogger.h"
#include "Platform/Storage/AppDirectories.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/TimeZone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace trovix;

namespace {

const std::string kSeparator(38, '-');

// A private data directory with a Documents folder, the clock fixed at
// 2024-05-01 14:03:22 UTC, and debug mode off on the way out.
class CoreLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("corelogger-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "Documents");
        platform::AppDirectories::setDataDirectory(root_.string());
        platform::Date::setClock([] { return platform::Date::dateWithTimeIntervalSince1970(1714572202); });
        platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("UTC"));
        CoreLogger::singleton().sdkMode(0);
    }
    void TearDown() override {
        CoreLogger::singleton().sdkMode(0);
        platform::TimeZone::setDeviceTimeZone(std::nullopt);
        platform::Date::setClock(nullptr);
        platform::AppDirectories::setDataDirectory("");
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path file() const { return root_ / "Documents" / "log_file.txt"; }
    std::string contents() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path root_;
};

}  // namespace

// Debug mode off: nothing is written and no file is made.
TEST_F(CoreLoggerTest, Log_DebugOff_NoFile) {
    CoreLogger::singleton().log(std::string("hi"));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// Mode 2 turns debug mode on like 1; the stamp uses the 12-hour clock, then the separator record.
TEST_F(CoreLoggerTest, Log_ModeTwo_StampedLineAndSeparator) {
    CoreLogger::singleton().sdkMode(2);
    EXPECT_TRUE(CoreLogger::singleton().debugLog());
    CoreLogger::singleton().log(std::string("hi"));
    CoreLogger::singleton().log(std::nullopt);
    EXPECT_EQ(contents(), "2024-05-01 02:03:22 hi\r\n" + kSeparator + "\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Mode 0 deletes the file; the next line in debug mode starts a new one; a line break stays in the first record.
TEST_F(CoreLoggerTest, SdkMode_ZeroThenOn_FileStartsAfresh) {
    CoreLogger::singleton().sdkMode(1);
    CoreLogger::singleton().log(std::string("first"));
    CoreLogger::singleton().sdkMode(0);
    EXPECT_FALSE(std::filesystem::exists(file()));
    CoreLogger::singleton().sdkMode(1);
    CoreLogger::singleton().log(std::string("a\nb"));
    EXPECT_EQ(contents(), "2024-05-01 02:03:22 a\nb\r\n" + kSeparator + "\r\n");
}

// Lines are redacted before the file: a card number keeps only its first six and last four digits.
TEST_F(CoreLoggerTest, Log_CardNumber_Redacted) {
    CoreLogger::singleton().sdkMode(1);
    CoreLogger::singleton().log(std::string("pan 4111111111111111"));
    EXPECT_EQ(contents().find("4111111111111111"), std::string::npos);
}

// The line cap: a file past 500 lines is deleted when debug mode is switched on and after an append.
TEST_F(CoreLoggerTest, LineCap_PastFiveHundred_FileDeleted) {
    {
        std::ofstream out(file());
        for (int i = 0; i < 600; ++i) out << "x\n";
    }
    CoreLogger::singleton().sdkMode(1);
    EXPECT_FALSE(std::filesystem::exists(file()));
    for (int i = 0; i < 249; ++i) CoreLogger::singleton().log(std::string("line"));
    EXPECT_TRUE(std::filesystem::exists(file()));  // 498 newlines: 499 pieces
    CoreLogger::singleton().log(std::string("line"));  // 500 newlines: 501 pieces
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// Two threads logging at once: every stamped line is followed by its own separator.
TEST_F(CoreLoggerTest, Log_TwoThreads_RecordsNeverInterleave) {
    CoreLogger::singleton().sdkMode(1);
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 100; ++i) CoreLogger::singleton().log(text);
    };
    std::thread a(writer, std::string(2000, 'x'));
    std::thread b(writer, std::string(2000, 'y'));
    a.join();
    b.join();
    std::string all = contents();
    std::size_t pos = 0, records = 0;
    const std::string stamp = "2024-05-01 02:03:22 ";
    while (pos < all.size()) {
        ASSERT_EQ(all.compare(pos, stamp.size(), stamp), 0);
        pos += stamp.size();
        char c = all[pos];
        ASSERT_TRUE(c == 'x' || c == 'y');
        ASSERT_EQ(all.compare(pos, 2000, std::string(2000, c)), 0);
        pos += 2000;
        ASSERT_EQ(all.compare(pos, 2 + 38 + 2, "\r\n" + kSeparator + "\r\n"), 0);
        pos += 42;
        ++records;
    }
    EXPECT_EQ(records, 200u);
}
