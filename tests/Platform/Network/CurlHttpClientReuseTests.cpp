#include "Platform/Network/CurlHttpClient.h"

#include "Simulators/SimulatedGateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using simulators::SimulatedGateway;

// A real client against the loopback gateway, which keeps its connections
// open unless told otherwise; exchanges are synchronous, on the test's thread
// or on threads of its own.
class CurlHttpClientReuseTest : public ::testing::Test {
protected:
    static std::unique_ptr<SimulatedGateway> gateway(bool keepAlive) {
        SimulatedGateway::Options options;
        options.secret = "k";
        options.keepAlive = keepAlive;
        auto server = std::make_unique<SimulatedGateway>(options);
        server->onRequest("ping", SimulatedGateway::Reply::json(R"({"code":"A"})"));
        return server;
    }
    static std::shared_ptr<CurlHttpClient> client(const SimulatedGateway& server) {
        CurlHttpClient::Settings settings;
        settings.trustedCertificates = server.trustedCertificatePem();
        return std::make_shared<CurlHttpClient>(settings);
    }
    static HttpOutcome post(CurlHttpClient& with, const SimulatedGateway& server, const std::string& path) {
        HttpRequest request;
        request.url = server.baseURL() + "/terminal/" + path;
        request.method = HttpMethod::Post;
        request.headers = {{"Content-Type", "application/json"}};
        const std::string body = R"({"uniqueRef":"S1"})";
        request.body = Bytes(body.begin(), body.end());
        request.timeout = std::chrono::seconds(10);
        return with.sendSynchronously(request);
    }
};

// Requests one after the other to the same server travel on one connection while the server keeps it open; a
// server that closes after each answer gets a new connection each time.
TEST_F(CurlHttpClientReuseTest, SendSynchronously_SameServer_ConnectionReusedWhileKeptOpen) {
    struct Case {
        bool keepAlive;
        std::size_t connections;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 3}}) {
        SCOPED_TRACE(c.keepAlive ? "kept open" : "closed after each answer");
        auto server = gateway(c.keepAlive);
        auto http = client(*server);
        for (int i = 0; i < 3; ++i) {
            const HttpOutcome outcome = post(*http, *server, "ping");
            ASSERT_FALSE(outcome.error) << outcome.error->code;
            EXPECT_EQ(outcome.response->statusCode, 200);
            EXPECT_EQ(std::string(outcome.body->begin(), outcome.body->end()), R"({"code":"A"})");
        }
        EXPECT_EQ(server->requests().size(), 3u);
        EXPECT_EQ(server->connectionCount(), c.connections);
    }
}

// An exchange cut off mid-answer fails once and is not sent again; its connection is not reused, and the next
// request goes out on a new one.
TEST_F(CurlHttpClientReuseTest, SendSynchronously_AnswerCutOff_ConnectionDroppedRequestNotResent) {
    auto server = gateway(true);
    server->onRequest("cut", SimulatedGateway::Reply::dropped());
    auto http = client(*server);
    ASSERT_FALSE(post(*http, *server, "ping").error);
    const HttpOutcome cut = post(*http, *server, "cut");
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.error->code, HttpError::kNetworkConnectionLost);
    ASSERT_FALSE(post(*http, *server, "ping").error);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "cut");
    EXPECT_EQ(server->connectionCount(), 2u);
}

// A kept connection the server has closed while idle (after its one-second keep-alive) is not used: the next
// request is answered on a new connection and reaches the server once.
TEST_F(CurlHttpClientReuseTest, SendSynchronously_KeptConnectionClosedByServer_NewConnectionSentOnce) {
    auto server = gateway(true);
    auto http = client(*server);
    ASSERT_FALSE(post(*http, *server, "ping").error);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const HttpOutcome outcome = post(*http, *server, "ping");
    ASSERT_FALSE(outcome.error) << outcome.error->code;
    EXPECT_EQ(server->requests().size(), 2u);
    EXPECT_EQ(server->connectionCount(), 2u);
}

// One client used from several threads at once: every exchange is answered, and the connections are shared out
// rather than made per request.
TEST_F(CurlHttpClientReuseTest, SendSynchronously_SeveralThreads_AllAnsweredConnectionsReused) {
    constexpr int kThreads = 4;
    constexpr int kEach = 5;
    auto server = gateway(true);
    auto http = client(*server);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const HttpOutcome outcome = post(*http, *server, "ping");
                if (outcome.error || outcome.response->statusCode != 200) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    EXPECT_EQ(server->requests().size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_LE(server->connectionCount(), static_cast<std::size_t>(kThreads));
}

}  // namespace
}  // namespace platform
