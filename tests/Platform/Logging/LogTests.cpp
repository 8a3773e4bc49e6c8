#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/ConsoleLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Logging/SystemLogDestination.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace platform;

namespace {

class TagFormatter : public LogFormatter {
public:
    std::string formatLogMessage(const LogMessage& m) override {
        return "[" + std::to_string(static_cast<unsigned>(m.flag)) + "] " + m.message;
    }
};

class LogFacility : public ::testing::Test {
protected:
    void SetUp() override { Log::removeAllDestinations(); }
    void TearDown() override {
        Log::removeAllDestinations();
        Date::setClock(nullptr);
    }
};

const LogFlag kAllFlags[] = {LogFlag::Error, LogFlag::Warning, LogFlag::Info, LogFlag::Debug, LogFlag::Verbose};

}  // namespace

// Each level takes its own flag and every flag above it, and nothing below.
TEST_F(LogFacility, AddDestination_EachLevel_TakesOnlyItsFlags) {
    struct Case {
        LogLevel level;
        unsigned expectedMask;  // bits of the flags that must arrive
    };
    const Case cases[] = {{LogLevel::Off, 0},      {LogLevel::Error, 1},    {LogLevel::Warning, 3},
                          {LogLevel::Info, 7},     {LogLevel::Debug, 15},   {LogLevel::Verbose, 31},
                          {LogLevel::All, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.level));
        Log::removeAllDestinations();
        auto capture = std::make_shared<CapturingLogDestination>();
        Log::addDestination(capture, c.level);
        for (auto flag : kAllFlags) Log::log(flag, "m", LogSource());
        unsigned got = 0;
        for (const auto& m : capture->messages()) got |= static_cast<unsigned>(m.flag);
        EXPECT_EQ(got, c.expectedMask);
    }
}

// A message carries its flag, the clock's time, and the caller's file, function and line.
TEST_F(LogFacility, LogError_FixedClock_MessageCarriesCallSite) {
    Date::setClock([] { return Date(1714572202.517); });
    auto capture = std::make_shared<CapturingLogDestination>();
    Log::addDestination(capture, LogLevel::Error);

    const unsigned long line = __LINE__ + 1;
    logError("plain");
    logError("method", LogSource::method("TrovixEndpoint", "submitTransaction:resultHandler:"));

    auto messages = capture->messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].flag, LogFlag::Error);
    EXPECT_EQ(messages[0].timestamp, Date(1714572202.517));
    EXPECT_EQ(messages[0].fileName(), "LogTests");
    EXPECT_EQ(messages[0].line, line);
#if defined(__cpp_lib_source_location)
    EXPECT_EQ(messages[0].function, "LogFacility_LogError_FixedClock_MessageCarriesCallSite_Test::TestBody");
#else
    // Without std::source_location (clang 14 on libstdc++) the compiler
    // gives the bare name only.
    EXPECT_EQ(messages[0].function, "TestBody");
#endif
    EXPECT_EQ(messages[0].message, "plain");
    EXPECT_EQ(messages[1].function, "-[TrovixEndpoint submitTransaction:resultHandler:]");
    EXPECT_EQ(messages[1].line, line + 1);
}

// The plain function name drops return type, parameters and qualifiers.
TEST(LogSource, PlainFunctionName_CompilerForms_KeepsQualifiedName) {
    const std::pair<const char*, const char*> cases[] = {
        {"int main()", "main"},
        {"void trovix::TrovixManager::initialize()", "trovix::TrovixManager::initialize"},
        {"static std::shared_ptr<trovix::Trovix> trovix::Trovix::instance()", "trovix::Trovix::instance"},
        {"std::map<int, std::string> ns::f(const std::vector<int>&) const", "ns::f"},
        {"void ns::Cls::operator()(int)", "ns::Cls::operator()"},
        {"main()::<lambda()>", "main"},
        {"no_parens", "no_parens"},
    };
    for (const auto& [pretty, plain] : cases) {
        SCOPED_TRACE(pretty);
        EXPECT_EQ(LogSource::plainFunctionName(pretty), plain);
    }
}

// The file name loses directories and extension.
TEST(LogMessage, FileName_PathForms_NameWithoutDirectoryAndExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/src/Trovix/Core/Endpoint/TrovixEndpoint.cpp", "TrovixEndpoint"},
        {"Trovix.h", "Trovix"},
        {"C:\\src\\Tool.mm", "Tool"},
        {"Makefile", "Makefile"},
        {"/a/b.c/noext", "noext"},
    };
    for (const auto& [file, name] : cases) {
        SCOPED_TRACE(file);
        LogMessage m;
        m.file = file;
        EXPECT_EQ(m.fileName(), name);
    }
}

// A destination writes its formatter's line; without a formatter the line is the text alone.
TEST_F(LogFacility, Formatter_SetAndCleared_ShapesTheLine) {
    auto capture = std::make_shared<CapturingLogDestination>();
    Log::addDestination(capture);
    logInfo("one");
    capture->setLogFormatter(std::make_shared<TagFormatter>());
    logWarning("two");
    capture->setLogFormatter(nullptr);
    logDebug("three");
    EXPECT_EQ(capture->lines(), (std::vector<std::string>{"one", "[2] two", "three"}));
}

// Adding a destination twice changes its level; removing stops its lines.
TEST_F(LogFacility, AddRemove_SameDestination_NoDuplicatesAndNoLinesAfterRemoval) {
    auto a = std::make_shared<CapturingLogDestination>();
    auto b = std::make_shared<CapturingLogDestination>();
    Log::addDestination(a, LogLevel::Verbose);
    Log::addDestination(a, LogLevel::Error);
    Log::addDestination(b, LogLevel::Verbose);
    EXPECT_EQ(Log::allDestinations().size(), 2u);
    logInfo("info");
    logError("error");
    EXPECT_EQ(a->lines(), (std::vector<std::string>{"error"}));
    Log::removeDestination(b);
    logError("after b left");
    EXPECT_EQ(b->lines().size(), 2u);
    Log::removeAllDestinations();
    logError("after all left");
    EXPECT_EQ(a->lines().size(), 2u);
    EXPECT_TRUE(Log::allDestinations().empty());
}

// A log call from inside a formatter is dropped instead of waiting for itself.
TEST_F(LogFacility, Log_FromInsideFormatter_DroppedWithoutDeadlock) {
    class LoggingFormatter : public LogFormatter {
    public:
        std::string formatLogMessage(const LogMessage& m) override {
            logError("nested");
            return m.message;
        }
    };
    auto capture = std::make_shared<CapturingLogDestination>();
    capture->setLogFormatter(std::make_shared<LoggingFormatter>());
    Log::addDestination(capture);
    logError("outer");
    EXPECT_EQ(capture->lines(), (std::vector<std::string>{"outer"}));
}

// A destination that throws does not reach the caller nor stop the others.
TEST_F(LogFacility, Log_DestinationThrows_OthersStillWrite) {
    class Throwing : public LogDestination {
    protected:
        void writeLine(const LogMessage&, const std::string&) override { throw std::runtime_error("disk full"); }
    };
    auto capture = std::make_shared<CapturingLogDestination>();
    Log::addDestination(std::make_shared<Throwing>());
    Log::addDestination(capture);
    EXPECT_NO_THROW(logError("still here"));
    EXPECT_EQ(capture->lines(), (std::vector<std::string>{"still here"}));
}

// Writes from many threads are whole, all there, and never format two messages at once.
TEST_F(LogFacility, Log_ManyThreads_SerialisedAndComplete) {
    class Exclusive : public LogFormatter {
    public:
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::string formatLogMessage(const LogMessage& m) override {
            if (inside.fetch_add(1) != 0) overlapped = true;
            std::string line = m.message;
            inside.fetch_sub(1);
            return line;
        }
    };
    auto formatter = std::make_shared<Exclusive>();
    auto capture = std::make_shared<CapturingLogDestination>();
    capture->setLogFormatter(formatter);
    Log::addDestination(capture, LogLevel::Error);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) logError("t" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(capture->lines().size(), 1600u);
    EXPECT_FALSE(formatter->overlapped);
}

// The system-log destination at error level passes only error lines, formatted, to its backend.
TEST_F(LogFacility, SystemLog_AtErrorLevelWithWriter_OnlyErrorLinesReachIt) {
    auto system = SystemLogDestination::sharedInstance();
    EXPECT_EQ(system, SystemLogDestination::sharedInstance());
    std::vector<std::pair<LogFlag, std::string>> written;
    system->setWriter([&](LogFlag flag, const std::string& line) { written.emplace_back(flag, line); });
    system->setLogFormatter(std::make_shared<TagFormatter>());
    Log::addDestination(system, LogLevel::Error);
    logWarning("warning");
    logError("error");
    logVerbose("verbose");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, LogFlag::Error);
    EXPECT_EQ(written[0].second, "[1] error");
    system->setWriter(nullptr);
    system->setLogFormatter(nullptr);
}

// The real system log takes a line without a log daemon present and without throwing.
TEST_F(LogFacility, SystemLog_RealBackend_WritesQuietly) {
    auto system = std::make_shared<SystemLogDestination>("PlatformTests");
    Log::addDestination(system, LogLevel::Error);
    EXPECT_NO_THROW(logError("PlatformTests: system log check"));
}

// The console destination writes each line, flushed, to the stream it was made for.
TEST_F(LogFacility, Console_StandardOutput_LineIsPrinted) {
    auto console = std::make_shared<ConsoleLogDestination>(ConsoleLogDestination::Stream::StandardOutput);
    console->setLogFormatter(std::make_shared<TagFormatter>());
    Log::addDestination(console);
    testing::internal::CaptureStdout();
    logInfo("to the console");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[4] to the console\n");
}
