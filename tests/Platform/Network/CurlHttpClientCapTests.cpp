#include "Platform/Network/CurlHttpClient.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Simulators/SimulatedPlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace platform {
namespace {

using simulators::SimulatedPlatform;

constexpr std::size_t kMiB = 1024 * 1024;

// A real client against the loopback platform server, each exchange sent
// through the asynchronous path on a virtual scheduler so that its
// completions can be counted.
class CurlHttpClientCapTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler = VirtualScheduler::install(); }
    void TearDown() override {
        scheduler.reset();
        Scheduler::setCurrent(nullptr);
    }

    // A client trusting the server, with the default caps unless given.
    std::shared_ptr<CurlHttpClient> client(std::optional<std::size_t> maxBodyBytes = std::nullopt,
                                           std::optional<std::size_t> maxHeaderBytes = std::nullopt) {
        CurlHttpClient::Settings settings;
        settings.trustedCertificates = server.trustedCertificatePem();
        if (maxBodyBytes) settings.maxBodyBytes = *maxBodyBytes;
        if (maxHeaderBytes) settings.maxHeaderBytes = *maxHeaderBytes;
        return std::make_shared<CurlHttpClient>(settings);
    }

    // Sends GET `path` and answers its one outcome; fails the test when
    // the completion ran other than once.
    HttpOutcome get(CurlHttpClient& with, const std::string& path, Duration timeout = std::chrono::seconds(10)) {
        HttpRequest request;
        request.url = server.baseURL() + path;
        request.timeout = timeout;
        int calls = 0;
        HttpOutcome seen;
        with.send(request, [&](HttpOutcome outcome) {
            ++calls;
            seen = std::move(outcome);
        });
        scheduler->runUntilIdle();
        EXPECT_EQ(calls, 1);
        return seen;
    }

    SimulatedPlatform server;
    std::shared_ptr<VirtualScheduler> scheduler;
};

// Hostile answers with the default caps (8 MiB of body, 64 KiB of header lines): each ends once with its own
// error and nothing of the answer, having kept no more than the caps; the drip ends at the client's time-out.
TEST_F(CurlHttpClientCapTest, Send_HostileAnswers_OnceWithTheirErrorWithinCaps) {
    struct Case {
        const char* name;
        SimulatedPlatform::Reply reply;
        int code;
        Duration timeout = std::chrono::seconds(10);
    };
    const Case cases[] = {
        {"20 MiB announced", SimulatedPlatform::Reply::huge(20 * kMiB), HttpError::kCannotParseResponse},
        {"20 MiB chunked", SimulatedPlatform::Reply::huge(20 * kMiB, true), HttpError::kCannotParseResponse},
        {"1 MiB of headers", SimulatedPlatform::Reply::headerFlood(kMiB), HttpError::kCannotParseResponse},
        {"one 1 MiB header line", SimulatedPlatform::Reply::headerFlood(kMiB, kMiB),
         HttpError::kCannotParseResponse},
        {"drip past the time-out", SimulatedPlatform::Reply::drip(64), HttpError::kTimedOut, std::chrono::seconds(1)},
        {"cut mid-way", SimulatedPlatform::Reply::closedEarly(), HttpError::kNetworkConnectionLost},
        // A TLS peer that does not speak HTTP: a bad answer, not a wrong URL.
        {"not HTTP, a text banner", SimulatedPlatform::Reply::notHttp(), HttpError::kBadServerResponse},
        {"not HTTP, binary", SimulatedPlatform::Reply::notHttp(std::string("\x16\x03\x01\x00\x00garbage", 12)),
         HttpError::kBadServerResponse},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/hostile/" + std::to_string(index++);
        server.onRequest("GET", path, c.reply);
        auto capped = client();
        const auto start = std::chrono::steady_clock::now();
        const HttpOutcome outcome = get(*capped, path, c.timeout);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_FALSE(outcome.response.has_value());
        EXPECT_FALSE(outcome.body.has_value());
        EXPECT_LT(took, c.timeout + std::chrono::seconds(1));
        EXPECT_LE(capped->statistics().mostBodyBytesHeld, 8 * kMiB);
        EXPECT_LE(capped->statistics().mostHeaderBytesTaken, 64u * 1024);
    }
    EXPECT_EQ(server.requestCount(), std::size(cases));
}

// Each cap holds exactly: an answer of the cap's size is read whole, one byte more fails, whether the body's
// length is announced (refused before it comes) or not (cut off as it comes).
TEST_F(CurlHttpClientCapTest, Send_AtAndPastCaps_WholeThenRefused) {
    constexpr std::size_t kCap = 1000;
    struct Case {
        const char* name;
        std::size_t size;
        bool chunked;
        bool answered;
    };
    const Case cases[] = {
        {"announced, at the cap", kCap, false, true},
        {"announced, one past", kCap + 1, false, false},
        {"chunked, at the cap", kCap, true, true},
        {"chunked, one past", kCap + 1, true, false},
        {"chunked, far past", 4 * kMiB, true, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/body/" + std::to_string(index++);
        server.onRequest("GET", path, SimulatedPlatform::Reply::huge(c.size, c.chunked));
        auto capped = client(kCap);
        const HttpOutcome outcome = get(*capped, path);
        EXPECT_LE(capped->statistics().mostBodyBytesHeld, kCap);
        if (!c.answered && !c.chunked) {
            EXPECT_EQ(capped->statistics().mostBodyBytesHeld, 0u);
        }
        if (!c.answered) {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->code, HttpError::kCannotParseResponse);
            EXPECT_FALSE(outcome.body.has_value());
            continue;
        }
        ASSERT_FALSE(outcome.error.has_value());
        ASSERT_TRUE(outcome.body.has_value());
        EXPECT_EQ(outcome.body->size(), kCap);
        EXPECT_EQ(std::string(outcome.body->begin(), outcome.body->begin() + 11), R"({"code":"A")");
    }

    // The header cap counts every header line of the answer, its status line included.
    server.onRequest("GET", "/headers", SimulatedPlatform::Reply::json(200, R"({"ok":true})"));
    auto measuring = client();
    ASSERT_FALSE(get(*measuring, "/headers").error.has_value());
    const std::size_t headerBytes = measuring->statistics().mostHeaderBytesTaken;
    ASSERT_GT(headerBytes, 0u);
    auto atCap = client(kCap, headerBytes);
    EXPECT_FALSE(get(*atCap, "/headers").error.has_value());
    auto belowCap = client(kCap, headerBytes - 1);
    const HttpOutcome refused = get(*belowCap, "/headers");
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->code, HttpError::kCannotParseResponse);
    EXPECT_LT(belowCap->statistics().mostHeaderBytesTaken, headerBytes);
}

}  // namespace
}  // namespace platform
