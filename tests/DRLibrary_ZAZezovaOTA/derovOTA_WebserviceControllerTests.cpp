// The update's web-service transport against the loopback terminal-management
// service (real HTTPS through the kit's client, trusting the service's test
// CA), its chunk joining fed by hand, the reply look-ups and the token
// member prefixes.
#include "DRLibrary_ZAZezovaOTA/OTAControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_DataProcessing.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedTerminalManagement.h"
#include "support/ClosedPort.h"

namespace {

using namespace std::chrono_literals;
using namespace otatest;
using simulators::SimulatedTerminalManagement;
using trovix::derovOTA_DataProcessing;
using trovix::derovOTA_WebserviceController;
namespace ota = trovix::ota;

class RecordingWsDelegate : public trovix::derovOTA_WebserviceControllerDelegate {
public:
    void onStartJsonWsEnded() override { ++started; }
    void onReceiveWsResponse(const Dictionary& responses) override { replies.push_back(responses); }
    void onReturnConnectionError(const platform::HttpError& error) override { errors.push_back(error); }
    int started = 0;
    std::vector<Dictionary> replies;
    std::vector<platform::HttpError> errors;
};

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

class WebserviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        ws().clearInputAndResponseData();
        previousDelegate = ws().delegate();
        previousTimeout = ws().timeoutOfURLRequest();
        ws().setDelegate(recorder);
    }
    void TearDown() override {
        scheduler->runUntilIdle();  // outcomes still on their way arrive here
        ws().setDelegate(previousDelegate);
        ws().setTimeoutOfURLRequest(previousTimeout);
        ws().setObjUrl(std::nullopt);
        ws().clearInputAndResponseData();
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(false);
        platform::HttpClient::setCurrent(nullptr);
        service.reset();
        scheduler.reset();
    }
    static derovOTA_WebserviceController& ws() { return derovOTA_WebserviceController::sharedInstance(); }
    // A loopback service and a client that trusts it only.
    void startService() {
        service = std::make_unique<SimulatedTerminalManagement>();
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = service->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        ws().setObjUrl(service->baseURL());
    }
    void feed(std::string_view chunk) { ws().connectionDidReceiveData(bytesOf(chunk)); }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<RecordingWsDelegate> recorder = std::make_shared<RecordingWsDelegate>();
    std::shared_ptr<trovix::derovOTA_WebserviceControllerDelegate> previousDelegate;
    float previousTimeout = 0;
    std::unique_ptr<SimulatedTerminalManagement> service;
};

// A request: POST to U/Login, pretty JSON with every member, both JSON headers; the reply stored and reported once.
TEST_F(WebserviceTest, StartJsonWs_LoopbackReply_PostedAndReportedOnce) {
    startService();
    service->onMethod("Login", SimulatedTerminalManagement::Reply::members({{"SessionID", "S-1"}}));
    ws().startJsonWs("Login", Dictionary{{"VendorID", Value("V-1")}, {"Count", Value(2)}});
    EXPECT_EQ(recorder->started, 1);
    EXPECT_TRUE(recorder->replies.empty());
    scheduler->runUntilIdle();
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].httpMethod, "POST");
    EXPECT_EQ(requests[0].path, "/Login");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].member("VendorID"), "V-1");
    EXPECT_EQ(requests[0].member("Count"), "2");
    EXPECT_EQ(requests[0].memberCount(), 2);
    EXPECT_NE(requests[0].body.find("\n  \"VendorID\""), std::string::npos) << requests[0].body;
    ASSERT_EQ(recorder->replies.size(), 1u);
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("Login", "SessionID"), "S-1");
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("Login", "ResponseCode"), "0000");
    EXPECT_EQ(ws().getCurrWsMethodCode(), std::optional<std::string>("Login"));
}

// The update controller's transport times each exchange at 88 s, whatever the platform's default.
TEST_F(OTAControllerFixture, StartJsonWs_ControllerMade_TimeoutIs88Seconds) {
    trovix::derovOTA_WebserviceController::sharedInstance().startJsonWs("Login", Dictionary{});
    settle();
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests()[0].url, std::string(kServiceURL) + "/Login");
    EXPECT_EQ(http->requests()[0].timeout, platform::Duration(88s));
}

// Replies that never parse (an HTML page, a cut JSON text, a dropped body) are never reported as replies.
TEST_F(WebserviceTest, ConnectionDidReceiveData_NoWholeJson_NothingReported) {
    startService();
    service->onMethod("A", SimulatedTerminalManagement::Reply::bytes("<html><body>502 Bad Gateway</body></html>", 502));
    service->onMethod("B", SimulatedTerminalManagement::Reply::bytes(R"({"ResponseCode": "00)", 200, "application/json"));
    service->onMethod("C", SimulatedTerminalManagement::Reply::dropped());
    for (const char* method : {"A", "B", "C"}) {
        ws().startJsonWs(method, Dictionary{});
        scheduler->runUntilIdle();
    }
    EXPECT_EQ(service->requests().size(), 3u);
    EXPECT_TRUE(recorder->replies.empty());
    // The dropped body is a failed exchange, not a reply.
    ASSERT_EQ(recorder->errors.size(), 1u);
}

// Late replies and replies without "ResponseCode" are stored as they come; every method keeps its own.
TEST_F(WebserviceTest, ConnectionDidReceiveData_SeveralMethods_KeptPerMethod) {
    startService();
    service->onMethod("Login", SimulatedTerminalManagement::Reply::members({{"SessionID", "S-1"}}).late(150ms));
    service->onMethod("GetToken", SimulatedTerminalManagement::Reply::withoutResponseCode({{"KeyToken", "K-1"}}));
    ws().startJsonWs("Login", Dictionary{});
    scheduler->runUntilIdle();
    ws().startJsonWs("GetToken", Dictionary{});
    scheduler->runUntilIdle();
    ASSERT_EQ(recorder->replies.size(), 2u);
    EXPECT_EQ(recorder->replies[1].keys(), (std::vector<std::string>{"GetToken", "Login"}));
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("Login", "SessionID"), "S-1");
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("GetToken", "KeyToken"), "K-1");
    EXPECT_FALSE(ws().isWsResultContainsKey("GetToken", "ResponseCode"));
    EXPECT_TRUE(ws().isWsResultContainsKey("Login", "ResponseCode"));
}

// Failed exchanges reach the delegate with the client's code: refused, not https, never ending.
TEST_F(WebserviceTest, ConnectionDidFailWithError_Failures_ReportedWithCode) {
    startService();
    testsupport::ClosedLoopbackPort closed;
    ws().setObjUrl("https://127.0.0.1:" + std::to_string(closed.port()));
    ws().startJsonWs("Login", Dictionary{});
    scheduler->runUntilIdle();
    ws().setObjUrl("http://" + service->baseURL().substr(8));
    ws().startJsonWs("Login", Dictionary{});
    scheduler->runUntilIdle();
    service->onMethod("Login", SimulatedTerminalManagement::Reply::neverEnding());
    ws().setObjUrl(service->baseURL());
    ws().setTimeoutOfURLRequest(1);  // real time: the service never ends its reply
    ws().startJsonWs("Login", Dictionary{});
    scheduler->runUntilIdle();
    ASSERT_EQ(recorder->errors.size(), 3u);
    EXPECT_EQ(recorder->errors[0].code, platform::HttpError::kCannotConnectToHost);
    EXPECT_EQ(recorder->errors[1].code, platform::HttpError::kUnsupportedURL);
    EXPECT_EQ(recorder->errors[2].code, platform::HttpError::kTimedOut);
    EXPECT_EQ(service->requests().size(), 1u);  // the plain-http request never left
    EXPECT_TRUE(recorder->replies.empty());
}

// Chunks: three are joined in order and reported after the third; leftovers of a reply that never parsed do not spoil the next.
TEST_F(WebserviceTest, ConnectionDidReceiveData_Chunks_JoinedInOrder) {
    ws().setObjUrl("https://tms.invalid");
    platform::HttpClient::setCurrent(std::make_shared<platform::FakeHttpClient>());
    feed(R"({"a": "1"})");  // no request yet: ignored
    EXPECT_TRUE(recorder->replies.empty());
    ws().startJsonWs("Login", Dictionary{});
    feed(R"({"Session)");
    feed(R"(ID": "S-)");
    EXPECT_TRUE(recorder->replies.empty());
    feed(R"(9", "ResponseCode": "0000"})");
    ASSERT_EQ(recorder->replies.size(), 1u);
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("Login", "SessionID"), "S-9");

    feed("<html>cut");
    ws().startJsonWs("Login", Dictionary{});
    feed(R"({"SessionID": )");
    feed(R"("S-10"})");
    ASSERT_EQ(recorder->replies.size(), 2u);
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("Login", "SessionID"), "S-10");
    scheduler->runUntilIdle();  // the fake client's empty answers add nothing
    EXPECT_EQ(recorder->replies.size(), 2u);
}

// Look-ups: null and missing members read "", a list only as a list, nothing after a clear.
TEST_F(WebserviceTest, GetWsResponse_NullMissingOrCleared_Empty) {
    platform::HttpClient::setCurrent(std::make_shared<platform::FakeHttpClient>());
    ws().startJsonWs("GetList", Dictionary{});
    feed(R"({"Gone": null, "Versions": ["1.0", "1.1"], "Count": 2})");
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("GetList", "Gone"), "");
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("GetList", "Missing"), "");
    EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("Other", "Gone"), "");
    EXPECT_TRUE(ws().isWsResultContainsKey("GetList", "Gone"));
    EXPECT_EQ(ws().getWsResponseArrayByWsMethodCode("GetList", "Versions"),
              (platform::Array{Value("1.0"), Value("1.1")}));
    EXPECT_FALSE(ws().getWsResponseArrayByWsMethodCode("GetList", "Count"));
    ws().clearInputAndResponseData();
    EXPECT_FALSE(ws().isWsResultContainsKey("GetList", "Gone"));
    EXPECT_EQ(ws().getWsResponseArrayByWsMethodCode("GetList", "Versions"), std::nullopt);
    EXPECT_EQ(ws().getCurrWsMethodCode(), std::nullopt);
    feed(R"({"Late": "1"})");  // a reply after the clear has no method to go to
    EXPECT_EQ(recorder->replies.size(), 1u);
}

// The GetToken member prefix by requested operation, command form and current image.
TEST_F(WebserviceTest, TokenPrefix_ByOperationAndForm_TableValue) {
    struct Case {
        std::string_view requested, current;
        const char* tlv;
        const char* older;
    };
    const Case cases[] = {
        {ota::kOtaOperation_UpdateFirmware_UserSelected, {}, "Firmware", "xxxx"},
        {ota::kOtaOperation_UpdateSetting_UserSelected, {}, "Config", "xxxx"},
        {ota::kOtaOperation_KeyInjection_UserSelected, {}, "Key", "Key"},
        {ota::kOtaOperation_UpdateTlvConfig, {}, "TLV", "TLV"},
        {ota::kOtaOperation_UpdateFirmware_ZR0_K21, {}, "xxxx", "Coprocessor"},
        {ota::kOtaOperation_UpdateFirmware_ZR0_ST, ota::kOtaOperation_UpdateFirmware_ZR0_ST, "xxxx", "MainProcessor"},
        {ota::kOtaOperation_UpdateFirmware_ZR0_ST, ota::kOtaOperation_UpdateSetting_ZR0, "xxxx", "Config"},
        {ota::kOtaOperation_UpdateSetting_ZR0, {}, "xxxx", "Config"},
        {ota::kMainOperation_GetTargetVersion_Single, {}, "xxxx", "xxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.requested) + " / " + std::string(c.current));
        Dictionary record{{"kKey_UserOtaOperationCode", Value(std::string(c.requested))}};
        if (!c.current.empty()) record.set("kKey_CurrentOtaOperationCode", Value(std::string(c.current)));
        EXPECT_EQ(derovOTA_DataProcessing::tokenPrefix(record, true), c.tlv);
        EXPECT_EQ(derovOTA_DataProcessing::tokenPrefix(record, false), c.older);
    }
    // The record read from a stored reply: the older ST update's main-processor members, absent ones "".
    platform::HttpClient::setCurrent(std::make_shared<platform::FakeHttpClient>());
    ws().startJsonWs("GetToken", Dictionary{});
    feed(R"({"MainProcessorToken": "MT-1", "MainProcessorStatusCode": "01", "ConfigToken": "CT-1",
             "MainProcessorStatusMessage": null})");
    const Dictionary record{{"kKey_UserOtaOperationCode", Value(std::string(ota::kOtaOperation_UpdateFirmware_ZR0_ST))}};
    EXPECT_EQ(derovOTA_DataProcessing::extractTokenDataByCurrOperation(record),
              (Dictionary{{"TypePrefix", Value("MainProcessor")}, {"Token", Value("MT-1")}, {"MissingInfo", Value("")},
                          {"StatusCode", Value("01")}, {"StatusMessage", Value("")}}));
}

}  // namespace
