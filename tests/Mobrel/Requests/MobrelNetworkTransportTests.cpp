// The transport against the loopback platform: real HTTPS to 127.0.0.1 with a
// test CA made for each test, through the real HTTP client.
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelNetworkRequest.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Fake/CapturingConsoleSink.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformEnvelope.h"

#include "support/ClosedPort.h"

#include <gtest/gtest.h>

namespace mobrel {
namespace {

using Type = MobrelNetworkRequest::HTTPRequestType;
using Headers = MobrelNetworkRequest::HttpHeaders;
using simulators::SimulatedPlatform;

// These marker values are distinctive enough to search for in console text, which TearDown does
// after each test of the fixture.
constexpr const char* kApiKey = "apikey-7f3c91";
constexpr const char* kSessionKey = "sessionkey-c0ffee";
// 22 bytes long once the escapes are resolved; the console test expects that number, so a change
// of length must be made there too.
constexpr const char* kBody = "{\"secret\":\"body-5150\"}";
constexpr const char* kSearch = "status[in]=open,closed";

platform::Bytes bytes(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

// What one completion delivered, plus how it was delivered. The defaults describe a completion
// that has not run, so a missing call shows as calls == 0.
struct Result {
    int calls = 0;
    bool onMainQueue = false;
    // True when the completion ran after netUpload or netDownload had returned to the caller.
    bool afterReturn = false;
    std::optional<platform::Bytes> data;
    std::optional<platform::HttpResponse> response;
    std::optional<platform::HttpError> error;
};

// Joins a real HTTPS server and a real curl client to a virtual scheduler, so that bytes cross the
// loopback interface while the completion waits until the test runs the scheduler. A test usually
// scripts the server, sets keys, goes through call(), then compares the returned Result with what
// the server recorded.
class MobrelTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        platform::ConsoleOutput::setSink(console);
        // The server must exist before the next steps, which take its certificate and its host
        // name.
        server = std::make_unique<SimulatedPlatform>();
        trust(server->trustedCertificatePem());
        MobrelSetTestMode(false);
        MobrelSetAPIHostname(server->hostName());
    }
    void TearDown() override {
        // Nothing secret ever reaches the console.
        const std::string text = console->text();
        // Runs after each test of the fixture, so a leak fails whichever test caused it. The
        // fragment body-5150 is listed beside the whole body to catch output that prints just part
        // of it.
        for (const char* secret : {kApiKey, kSessionKey, kBody, "body-5150", kSearch, "changed-key"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        server.reset();
        platform::HttpClient::setCurrent(nullptr);
        platform::ConsoleOutput::setSink(nullptr);
        platform::Scheduler::setCurrent(nullptr);
    }

    // Replaces the current client with a new one that accepts certificates issued by the given CA.
    // An empty pem leaves the client with the system store. Tests call it again to change the CA
    // or shorten the time-out.
    void trust(const std::string& pem, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        platform::HttpClient::setCurrent(
            std::make_shared<platform::CurlHttpClient>(platform::CurlHttpClient::Settings{timeout, pem}));
    }

    // Both arguments are held by reference and must outlive the completion; call() ensures this by
    // running the scheduler before its locals go away. The flag is read when the completion runs,
    // not when it is built.
    MobrelNetworkRequest::Completion recordInto(Result& result, const bool& returned) {
        return [this, &result, &returned](std::optional<platform::Bytes> data,
                                          std::optional<platform::HttpResponse> response,
                                          std::optional<platform::HttpError> error) {
            ++result.calls;
            result.onMainQueue = scheduler->mainQueue().isCurrent();
            result.afterReturn = returned;
            result.data = std::move(data);
            result.response = std::move(response);
            result.error = std::move(error);
        };
    }

    // One call, then the world runs until it is idle; the completion must have run once.
    Result call(Type method, const std::string& path, std::optional<Headers> headers = std::nullopt,
                std::optional<std::string> body = std::nullopt, const std::function<void()>& afterCall = {}) {
        Result result;
        bool returned = false;
        const std::string url = MobrelGetAPIURL() + path;
        // The presence of a body picks the upload path, so an empty string would still be an
        // upload.
        if (body)
            MobrelNetworkRequest::netUpload(url, method, bytes(*body), headers, recordInto(result, returned));
        else
            MobrelNetworkRequest::netDownload(url, method, headers, recordInto(result, returned));
        // Set after the request function returns; a completion run from inside that function would
        // have recorded false.
        returned = true;
        // The gap between making the call and running its completion, where a test can change
        // global settings.
        if (afterCall) afterCall();
        // Still zero here, since the completion has to wait for the scheduler even when the call
        // fails early.
        EXPECT_EQ(result.calls, 0);
        scheduler->runUntilIdle();
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.onMainQueue);
        EXPECT_TRUE(result.afterReturn);
        return result;
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::CapturingConsoleSink> console = std::make_shared<platform::CapturingConsoleSink>();
    std::unique_ptr<SimulatedPlatform> server;
};

// Credential and custom headers, as the server records them, on every method.
TEST_F(MobrelTransportTest, Send_KeysAndCustomHeaders_OneCredentialMergedExactly) {
    using Value = std::optional<std::string>;
    // One row of keys and headers with the header values the server should see. A key that is not
    // set differs from an empty one: an unset key gives an empty list, meaning no such header,
    // while an empty key gives one header with an empty value.
    struct Case {
        const char* scenario;
        Value apiKey, sessionKey;
        Type method;
        std::optional<Headers> custom;
        std::vector<std::string> apiKeyHeader, sessionKeyHeader, contentType, search;
    };
    const std::vector<std::string> json{"text/json; charset=UTF-8"};
    // The API key wins whenever it is set, even if empty: "" with a session key sends an empty
    // APIKEY and no SESSIONKEY. Custom headers replace a default of the same name, so
    // application/x-test is the one Content-Type value sent.
    const Case cases[] = {
        {"both keys: API key only", kApiKey, kSessionKey, Type::get, {}, {kApiKey}, {}, json, {}},
        {"only a session key", {}, kSessionKey, Type::post, {}, {}, {kSessionKey}, json, {}},
        {"empty API key and a session key", "", kSessionKey, Type::put, {}, {""}, {}, json, {}},
        {"no API key, empty session key", {}, "", Type::delete_, {}, {}, {""}, json, {}},
        {"neither, GET", {}, {}, Type::get, {}, {}, {}, json, {}},
        {"neither, DELETE", {}, {}, Type::delete_, {}, {}, {}, json, {}},
        {"custom content type and search", kApiKey, {}, Type::post,
         Headers{{"Content-Type", "application/x-test"}, {"SEARCH", kSearch}}, {kApiKey}, {}, {"application/x-test"},
         {kSearch}},
        {"custom headers on GET keep the session key", {}, kSessionKey, Type::get, Headers{{"SEARCH", kSearch}}, {},
         {kSessionKey}, json, {kSearch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Sets both keys on each row, so no row inherits a credential from the one before.
        MobrelSetKeys(c.apiKey, c.sessionKey);
        const bool upload = c.method == Type::post || c.method == Type::put;
        const Result result =
            call(c.method, "/txns", c.custom, upload ? std::optional<std::string>(kBody) : std::nullopt);
        EXPECT_FALSE(result.error.has_value());
        const auto requests = server->requests();
        // Stops the test before back() is called on an empty list, which would be undefined
        // behaviour.
        ASSERT_FALSE(requests.empty());
        const SimulatedPlatform::Request& seen = requests.back();
        EXPECT_EQ(seen.method, MobrelNetworkRequest::methodText(c.method));
        EXPECT_EQ(seen.target, "/txns");
        EXPECT_EQ(seen.body, upload ? kBody : "");
        EXPECT_EQ(seen.headerValues("APIKEY"), c.apiKeyHeader);
        EXPECT_EQ(seen.headerValues("SESSIONKEY"), c.sessionKeyHeader);
        EXPECT_EQ(seen.headerValues("Content-Type"), c.contentType);
        EXPECT_EQ(seen.headerValues("SEARCH"), c.search);
    }
    // Eight rows, eight requests in total, so no row sent an extra one.
    EXPECT_EQ(server->requestCount(), std::size(cases));
}

// Header names merge exactly: a custom lower-case name is a header of its own.
TEST_F(MobrelTransportTest, Send_CustomNameInOtherCase_SentBesideDefault) {
    // HTTP treats header names as case-insensitive, but the merge compares them by exact spelling.
    // So content-type does not replace Content-Type, and both go out.
    call(Type::get, "/txns", Headers{{"content-type", "x/y"}, {"Search", "a"}});
    const auto seen = server->requests().at(0);
    EXPECT_EQ(seen.headerValues("Content-Type"), std::vector<std::string>{"text/json; charset=UTF-8"});
    EXPECT_EQ(seen.headerValues("content-type"), std::vector<std::string>{"x/y"});
    EXPECT_EQ(seen.headerValues("Search"), std::vector<std::string>{"a"});
    EXPECT_TRUE(seen.headerValues("SEARCH").empty());
}

// The credential is fixed when the call is made.
TEST_F(MobrelTransportTest, Send_KeyChangedAfterCall_RequestKeepsOldKey) {
    MobrelSetApiKey(kApiKey);
    // The key changes after the call has returned but before the scheduler runs, so reading it
    // late would send changed-key.
    call(Type::get, "/txns", {}, {}, [] { MobrelSetApiKey("changed-key"); });
    EXPECT_EQ(server->requests().at(0).headerValues("APIKEY"), std::vector<std::string>{kApiKey});
    // Confirms that the change took effect, so the old key in the request comes from the call and
    // not from a setter that did nothing.
    EXPECT_EQ(MobrelGetApiKey(), "changed-key");
}

// Answers reach the completion raw: any status with its body, no error, and no retry.
TEST_F(MobrelTransportTest, Send_ScriptedAnswers_RawOutcome) {
    const std::string envelope = simulators::SimulatedPlatformEnvelope()
                                     .data({R"({"id":"t1"})"})
                                     .requestID("r1")
                                     .page(1, 3)
                                     .json();
    const std::string errors =
        simulators::SimulatedPlatformEnvelope::errorList({{404, 2, "No such resource", "id"}});
    server->onRequest("GET", "/missing", SimulatedPlatform::Reply::json(404, errors));
    server->onRequest("GET", "/txns", SimulatedPlatform::Reply::json(200, envelope));
    server->onRequest("GET", "/empty", SimulatedPlatform::Reply::empty(200));
    server->onRequest("GET", "/garbage", SimulatedPlatform::Reply::garbage(200));
    server->onRequest("POST", "/fail", SimulatedPlatform::Reply::json(500, errors));
    // One path and the answer expected from it; upload selects a POST with a small body instead of
    // a GET.
    struct Case {
        const char* path;
        bool upload;
        int status;
        std::string body;
    };
    // The empty 200 answer must still deliver data, with zero bytes in it. The last path has no
    // script, and the server answers it with 404 and no body.
    const Case cases[] = {
        {"/missing", false, 404, errors},
        {"/txns", false, 200, envelope},
        {"/empty", false, 200, ""},
        {"/garbage", false, 200, SimulatedPlatform::Reply::garbage().body},
        {"/fail", true, 500, errors},
        {"/unscripted", false, 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Taken per row, so that exactly one more request afterwards proves that even the 500
        // answer was not retried.
        const std::size_t before = server->requestCount();
        const Result result = c.upload ? call(Type::post, c.path, {}, std::string("{}")) : call(Type::get, c.path);
        EXPECT_FALSE(result.error.has_value());
        ASSERT_TRUE(result.response.has_value());
        EXPECT_EQ(result.response->statusCode, c.status);
        ASSERT_TRUE(result.data.has_value());
        EXPECT_EQ(std::string(result.data->begin(), result.data->end()), c.body);
        EXPECT_EQ(server->requestCount(), before + 1);
    }
    // Pins the helper's output: {404, 2, "No such resource", "id"} becomes code, severity, msg and
    // field, written in alphabetical order. Without this, the body comparisons would accept
    // whatever text the helper produced.
    EXPECT_EQ(errors, R"({"errors":[{"code":404,"field":"id","msg":"No such resource","severity":2}]})");
}

// Transfer failures reach the completion as an error with no response and no data.
TEST_F(MobrelTransportTest, Send_TransferFailures_ErrorWithoutResponse) {
    // Five seconds is far beyond the 300 ms time-out of the row that uses this path, yet well
    // within the default of 60 seconds.
    server->onRequest("GET", "/slow", SimulatedPlatform::Reply::empty(200).after(std::chrono::seconds(5)));
    server->onRequest("GET", "/cut", SimulatedPlatform::Reply::closedEarly());
    // This and the closed port live for the whole test, because the rows capture them by reference
    // and use them when the loop gets there.
    simulators::SimulatedCertificateAuthority otherCA("Some Other CA");
    const testsupport::ClosedLoopbackPort closedPort;
    // The change is stored as a function and runs when its row is reached. requestsSeen is 0 where
    // connecting or the certificate check fails, as no request gets through, and 1 where the
    // server received the request and the answer went wrong.
    struct Case {
        const char* scenario;
        std::function<void()> arrange;
        std::string path;
        int code;
        std::size_t requestsSeen;
    };
    const Case cases[] = {
        {"closed port", [&] { MobrelSetAPIHostname("127.0.0.1:" + std::to_string(closedPort.port())); }, "/txns",
         platform::HttpError::kCannotConnectToHost, 0},
        {"certificate from another CA", [&] { trust(otherCA.certificatePem()); }, "/txns",
         platform::HttpError::kServerCertificateUntrusted, 0},
        {"no CA given: the system store does not know the test CA", [&] { trust(""); }, "/txns",
         platform::HttpError::kServerCertificateUntrusted, 0},
        {"reply slower than the time-out",
         [&] { trust(server->trustedCertificatePem(), std::chrono::milliseconds(300)); }, "/slow",
         platform::HttpError::kTimedOut, 1},
        {"connection closed in the middle of the answer", [] {}, "/cut",
         platform::HttpError::kNetworkConnectionLost, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Undoes the previous row first. Otherwise the closed port would still be the target in
        // the second row, and the 300 ms time-out would carry over into the last one.
        MobrelSetAPIHostname(server->hostName());
        trust(server->trustedCertificatePem());
        c.arrange();
        const std::size_t before = server->requestCount();
        const Result result = call(Type::get, c.path);
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->code, c.code);
        EXPECT_FALSE(result.error->description.empty());
        EXPECT_FALSE(result.response.has_value());
        EXPECT_FALSE(result.data.has_value());
        EXPECT_EQ(server->requestCount(), before + c.requestsSeen);
    }
}

// A header that could smuggle a header line or a request fails the call; nothing is sent.
TEST_F(MobrelTransportTest, Send_UnsafeCustomHeader_FailsNothingSent) {
    // In order: a line break in a value, a line break in a name, a space in a name, and a NUL in a
    // value. The explicit length 3 keeps the NUL, since a plain literal would end at "a".
    const Headers unsafe[] = {
        {{"SEARCH", "a=1\r\nAPIKEY: forged"}},
        {{"X-Test\r\nAPIKEY", "forged"}},
        {{"Bad Name", "v"}},
        {{"SEARCH", std::string("a\0b", 3)}},
    };
    for (const Headers& headers : unsafe) {
        SCOPED_TRACE(headers.begin()->first);
        // A refused call still completes like the others, once, on the main queue and after the
        // return, because call() checks that here as well.
        const Result result = call(Type::post, "/txns", headers, std::string(kBody));
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->code, platform::HttpError::kBadURL);
        EXPECT_FALSE(result.response.has_value());
    }
    EXPECT_EQ(server->requestCount(), 0u);
}

// An upload writes its URL and body size; a download writes nothing.
TEST_F(MobrelTransportTest, Send_Console_UploadWritesUrlAndSizeOnly) {
    // Both keys are set so that the search in TearDown has real credentials to look for, along
    // with the search header and the body.
    MobrelSetKeys(kApiKey, kSessionKey);
    call(Type::get, "/txns?page[limit]=2&", Headers{{"SEARCH", kSearch}});
    call(Type::delete_, "/txns/t1");
    // The console accumulates over the test, so checking it here shows that GET and DELETE wrote
    // nothing and leaves the later comparison to the upload alone.
    EXPECT_TRUE(console->lines().empty());
    call(Type::put, "/txns/t1", Headers{{"SEARCH", kSearch}}, std::string(kBody));
    const std::string url = "https://" + server->hostName() + "/txns/t1";
    // Each entry is a label, a line break and a value. The body appears as its length, 22 bytes
    // for kBody, and the headers are not printed.
    EXPECT_EQ(console->lines(), (std::vector<std::string>{"URL: \n" + url, "Data: \n22 bytes"}));
    // The brackets and the trailing ampersand arrive as written, neither percent-encoded nor
    // trimmed.
    EXPECT_EQ(server->requests().at(0).target, "/txns?page[limit]=2&");
    EXPECT_EQ(server->requests().at(0).query, "page[limit]=2&");
}

// The loopback platform stops after its bound of requests.
TEST(SimulatedPlatformBound, Requests_OverBound_503ThenStopped) {
    // The bound is 2 requests. This test needs no fixture or scheduler, as it drives its own
    // client synchronously.
    SimulatedPlatform server(SimulatedPlatform::Options{2, nullptr});
    platform::CurlHttpClient client({std::chrono::seconds(10), server.trustedCertificatePem()});
    platform::HttpRequest request;
    request.url = server.baseURL() + "/txns";
    // Two requests use up the bound and get the 404 of an unscripted path; the third is told 503,
    // and after it the server no longer accepts connections.
    for (int status : {404, 404, 503}) {
        const platform::HttpOutcome outcome = client.sendSynchronously(request);
        ASSERT_TRUE(outcome.response.has_value());
        EXPECT_EQ(outcome.response->statusCode, status);
    }
    const platform::HttpOutcome last = client.sendSynchronously(request);
    ASSERT_TRUE(last.error.has_value());
    EXPECT_EQ(last.error->code, platform::HttpError::kCannotConnectToHost);
    // The request answered with 503 is not counted, so the count stays at the bound.
    EXPECT_EQ(server.requestCount(), 2u);
}

}  // namespace
}  // namespace mobrel
