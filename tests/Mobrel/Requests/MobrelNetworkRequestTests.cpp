/*
 * Checks what MobrelNetworkRequest hands to the HTTP client and what it hands back, with a fake
 * client and a virtual scheduler in place of a network. The fixture installs both, a test makes
 * its calls, and nothing is examined until runUntilIdle has let the queued work finish. The first
 * test then reads the requests the fake client recorded; the second scripts an outcome beforehand
 * and inspects it inside the completion.
 */
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelNetworkRequest.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/Fake/FakeHttpClient.h"

#include <gtest/gtest.h>

namespace mobrel {
namespace {

using Type = MobrelNetworkRequest::HTTPRequestType;

class MobrelNetworkRequestTest : public ::testing::Test {
protected:
    void SetUp() override { platform::HttpClient::setCurrent(client); }
    void TearDown() override {
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
    }
    // Installed while the fixture is being constructed, so the scheduler is in place before SetUp
    // and before a test body makes a call.
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::shared_ptr<platform::FakeHttpClient> client = std::make_shared<platform::FakeHttpClient>();
};

// Each method goes out with its method, URL, merged headers, and a body only for uploads.
TEST_F(MobrelNetworkRequestTest, Send_Methods_RequestAsBuilt) {
    MobrelSetSessionKey("s");
    const MobrelNetworkRequest::Completion ignore = [](auto, auto, auto) {};
    MobrelNetworkRequest::netDownload("https://h/txns", Type::get, std::nullopt, ignore);
    MobrelNetworkRequest::netDownload("https://h/txns/1", Type::delete_, MobrelNetworkRequest::HttpHeaders{{"A", "1"}},
                                      ignore);
    MobrelNetworkRequest::netUpload("https://h/txns", Type::post, {'{', '}'}, std::nullopt, ignore);
    MobrelNetworkRequest::netUpload("https://h/txns/1", Type::put, {}, std::nullopt, ignore);
    scheduler->runUntilIdle();
    const auto requests = client->requests();
    ASSERT_EQ(requests.size(), 4u);
    // No API key is set here, so the session key is the credential. Expected lists are in name
    // order, which puts the custom A header ahead of Content-Type below.
    const platform::HttpHeaderList defaults{{"Content-Type", "text/json; charset=UTF-8"}, {"SESSIONKEY", "s"}};
    EXPECT_EQ(requests[0].method, platform::HttpMethod::Get);
    EXPECT_EQ(requests[0].url, "https://h/txns");
    EXPECT_EQ(requests[0].headers, defaults);
    EXPECT_FALSE(requests[0].body.has_value());
    EXPECT_EQ(requests[1].method, platform::HttpMethod::Delete);
    EXPECT_EQ(requests[1].headers,
              (platform::HttpHeaderList{{"A", "1"}, {"Content-Type", "text/json; charset=UTF-8"}, {"SESSIONKEY", "s"}}));
    EXPECT_FALSE(requests[1].body.has_value());
    EXPECT_EQ(requests[2].method, platform::HttpMethod::Post);
    EXPECT_EQ(requests[2].body, (platform::Bytes{'{', '}'}));
    EXPECT_EQ(requests[3].method, platform::HttpMethod::Put);
    // An upload of zero bytes still has a body, an empty one; the downloads above have no body at
    // all.
    EXPECT_EQ(requests[3].body, platform::Bytes{});
}

// The client's outcome reaches the completion unchanged: a failure with its code and description.
TEST_F(MobrelNetworkRequestTest, Send_FailedOutcome_PassedThroughUnchanged) {
    client->answerWith(platform::HttpOutcome::failed(platform::HttpError::withCode(platform::HttpError::kTimedOut)));
    // Counted outside the lambda, because its expectations would pass unnoticed if the completion
    // did not run.
    int calls = 0;
    MobrelNetworkRequest::netDownload("https://h/txns", Type::get, std::nullopt,
                                      [&](auto data, auto response, auto error) {
                                          ++calls;
                                          EXPECT_FALSE(data.has_value());
                                          EXPECT_FALSE(response.has_value());
                                          // Guards the dereferences below; a failed ASSERT leaves
                                          // just this lambda, not the test.
                                          ASSERT_TRUE(error.has_value());
                                          EXPECT_EQ(error->code, -1001);
                                          EXPECT_EQ(error->description, "The request timed out.");
                                      });
    scheduler->runUntilIdle();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace mobrel
