/*
 * Checks the rules for sending HTTP requests with a fake client that records what reaches it, and
 * the error codes of the libcurl client with failures that need no outside server. Header checks
 * and the asynchronous path run on the fake, the latter under a virtual scheduler that moves only
 * when the test drives it. The current client and the current scheduler are process-wide, so a
 * test that replaces one sets it back to null before it ends.
 */
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Platform/Network/HttpClient.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "support/ClosedPort.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

// Puts the header under test after a valid one, so a refusal shows that a single bad header is
// enough to stop the whole request. The URL is valid, which leaves the header as the only cause
// for kBadURL.
HttpRequest requestWithHeader(std::string name, std::string value) {
    HttpRequest request;
    request.url = "https://localhost/";
    request.headers = {{"Accept", "*/*"}, {std::move(name), std::move(value)}};
    return request;
}

// Header names that are not HTTP tokens and values with CR, LF or NUL are refused before anything is sent.
TEST(HttpClient, SendSynchronously_UnsafeHeaders_RefusedNothingSent) {
    // The NUL case passes its length of 3 because a string built from the bare literal would end
    // at the NUL and become the harmless "a". Line breaks matter most: written out as they stand,
    // they would end the header and start another one.
    const std::pair<std::string, std::string> refused[] = {
        {"Bad Name", "v"},        {"X:Y", "v"},           {"", "v"},
        {"A\r\nInjected", "v"},   {"X(Y)", "v"},          {"X\xC3\xA9", "v"},
        {"X-Value", "a\r\nInjected: 1"}, {"X-Value", "a\nb"}, {"X-Value", std::string("a\0b", 3)},
        {"X-Value", "a\rb"},
    };
    auto client = std::make_shared<FakeHttpClient>();
    for (const auto& [name, value] : refused) {
        SCOPED_TRACE(name + " / " + value);
        const HttpOutcome outcome = client->sendSynchronously(requestWithHeader(name, value));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code, HttpError::kBadURL);
        EXPECT_FALSE(outcome.response.has_value());
        EXPECT_FALSE(outcome.body.has_value());
    }
    // The fake records the requests that reach it, so an empty list shows that the refusal came
    // before the exchange and not from its answer.
    EXPECT_TRUE(client->requests().empty());

    // The limits from the other side: punctuation allowed in a token, an empty value, blanks
    // around a value and non-ASCII bytes in a value. The same two bytes that are refused in a name
    // above pass here in a value.
    const std::pair<std::string, std::string> accepted[] = {
        {"X-Custom_~!#$%&'*+.^`|", "v"}, {"APIKEY", ""}, {"SEARCH", " a b\t"}, {"X-Value", "caf\xC3\xA9"}};
    for (const auto& [name, value] : accepted) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(client->sendSynchronously(requestWithHeader(name, value)).error.has_value());
    }
    // The client is the one that refused the earlier requests, so the count covers the accepted
    // ones alone.
    EXPECT_EQ(client->requests().size(), std::size(accepted));
}

// The asynchronous send: the exchange on a worker queue, the completion once on the main queue after send returned.
TEST(HttpClient, Send_Completion_OnceOnMainQueueAfterReturn) {
    auto scheduler = VirtualScheduler::install();
    auto client = std::make_shared<FakeHttpClient>();
    // Starts as true so that the later check for false also fails when the responder never ran.
    bool exchangedOnMain = true;
    client->setResponder([&](const HttpRequest&) {
        exchangedOnMain = scheduler->mainQueue().isCurrent();
        return HttpOutcome::answered(201, Bytes{'o', 'k'});
    });
    int calls = 0;
    bool returned = false;
    bool ranAfterReturn = false;
    bool onMain = false;
    HttpOutcome seen;
    client->send(requestWithHeader("X", "1"), [&](HttpOutcome outcome) {
        ++calls;
        // Copies the flag that is set only after send has returned. A completion called from
        // within send would record false here.
        ranAfterReturn = returned;
        onMain = scheduler->mainQueue().isCurrent();
        seen = std::move(outcome);
    });
    returned = true;
    // Nothing may have completed yet: queued work waits for runUntilIdle, which then runs both the
    // exchange and the completion.
    EXPECT_EQ(calls, 0);
    scheduler->runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ranAfterReturn);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(exchangedOnMain);
    ASSERT_TRUE(seen.response.has_value());
    EXPECT_EQ(seen.response->statusCode, 201);
    EXPECT_EQ(seen.body, (Bytes{'o', 'k'}));
    EXPECT_EQ(client->requests().size(), 1u);
    Scheduler::setCurrent(nullptr);
}

// libcurl's failures map to the kit's codes.
TEST(CurlHttpClient, ErrorForCurlCode_Failures_KitCodes) {
    // The expected codes are written as numbers, so a change to a named constant cannot slip
    // through. Several libcurl failures share one code: an empty reply, a failed send or receive
    // and a partial file all give -1005.
    const std::pair<CURLcode, int> cases[] = {
        {CURLE_OPERATION_TIMEDOUT, -1001},      {CURLE_COULDNT_RESOLVE_HOST, -1003},
        {CURLE_COULDNT_CONNECT, -1004},         {CURLE_GOT_NOTHING, -1005},
        {CURLE_RECV_ERROR, -1005},              {CURLE_SEND_ERROR, -1005},
        {CURLE_PARTIAL_FILE, -1005},            {CURLE_PEER_FAILED_VERIFICATION, -1202},
        {CURLE_SSL_CONNECT_ERROR, -1200},       {CURLE_URL_MALFORMAT, -1000},
        {CURLE_UNSUPPORTED_PROTOCOL, -1002},    {CURLE_OUT_OF_MEMORY, -1},
        {CURLE_FILESIZE_EXCEEDED, -1017},       {CURLE_WEIRD_SERVER_REPLY, -1011},
    };
    for (const auto& [curlCode, code] : cases) {
        SCOPED_TRACE(curl_easy_strerror(curlCode));
        const HttpError error = CurlHttpClient::errorForCurlCode(curlCode);
        EXPECT_EQ(error.code, code);
        EXPECT_FALSE(error.description.empty());
    }
}

// Requests the real client cannot send fail with their codes and no response.
TEST(CurlHttpClient, SendSynchronously_Unreachable_FailsWithCode) {
    CurlHttpClient client;
    EXPECT_EQ(client.settings().timeout, std::chrono::seconds(60));
    // A named object that lives to the end of the test, so the port stays under its control while
    // the loop runs.
    const testsupport::ClosedLoopbackPort closedPort;
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort.port());
    // The first two rows use the same closed address and differ only in scheme. Plain http gives
    // kUnsupportedURL and not a connection failure, so the scheme is judged before a connection
    // counts.
    const std::pair<std::string, int> cases[] = {
        {"https://" + closed + "/txns", HttpError::kCannotConnectToHost},
        {"http://" + closed + "/txns", HttpError::kUnsupportedURL},
        {"file:///etc/hostname", HttpError::kUnsupportedURL},
        {"https://exa mple/", HttpError::kBadURL},
    };
    for (const auto& [url, code] : cases) {
        SCOPED_TRACE(url);
        HttpRequest request;
        request.url = url;
        const HttpOutcome outcome = client.sendSynchronously(request);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code, code);
        EXPECT_FALSE(outcome.response.has_value());
        EXPECT_FALSE(outcome.body.has_value());
    }
}

// With no client installed the current one is a real client; installing one replaces it until reset.
TEST(HttpClient, Current_InstallAndReset_ReplacesDefault) {
    // The cast yields null for any other kind of client, so a non-null result proves the type of
    // the default.
    EXPECT_NE(std::dynamic_pointer_cast<CurlHttpClient>(HttpClient::current()), nullptr);
    auto fake = std::make_shared<FakeHttpClient>();
    HttpClient::setCurrent(fake);
    EXPECT_EQ(HttpClient::current(), fake);
    // Null removes the installed client and brings the default back, which also keeps the fake
    // from reaching later tests.
    HttpClient::setCurrent(nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CurlHttpClient>(HttpClient::current()), nullptr);
}

}  // namespace
}  // namespace platform
