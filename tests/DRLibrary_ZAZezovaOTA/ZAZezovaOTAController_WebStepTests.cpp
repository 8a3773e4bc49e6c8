// The reader update's web steps: the body of every terminal-management
// method as the loopback service reads it, the device-information text, and
// how replies, transport failures and sent requests route back.
#include "DRLibrary_ZAZezovaOTA/OTAControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedTerminalManagement.h"

#include <algorithm>
#include <functional>

namespace {

using namespace otatest;
namespace ota = trovix::ota;
using simulators::SimulatedTerminalManagement;
using Pairs = SimulatedTerminalManagement::Request::Pairs;

// The text of the last body the fake client was given.
std::string lastBody(const platform::FakeHttpClient& http) {
    // Needs at least one request to have reached the fake client, because back() on an empty list
    // is undefined. A request without a body reads as an empty string, so a search in it simply
    // finds nothing.
    const auto body = http.requests().back().body.value_or(platform::Bytes{});
    return std::string(body.begin(), body.end());
}

// Objects compared by their members: the wire keeps no member order.
std::vector<Pairs> sortedMembers(std::vector<Pairs> objects) {
    // Pairs sort by key and then by value inside each object. The objects keep their places in the
    // array, so a comparison through this helper ignores member order but still fails when two
    // array entries are swapped.
    for (auto& o : objects) std::sort(o.begin(), o.end());
    return objects;
}

// Keeps the order in which the members were read and any repeated key, which is what lets the
// DeviceInfo test check both the order and the number of members.
std::vector<std::string> keysOf(const Pairs& pairs) {
    std::vector<std::string> keys;
    for (const auto& p : pairs) keys.push_back(p.first);
    return keys;
}
// The first pair with the key wins. An absent key gives nullopt, which is different from a key
// present with empty text, and the DeviceInfo checks for "" rely on that difference.
std::optional<std::string> valueIn(const Pairs& pairs, const std::string& key) {
    for (const auto& p : pairs)
        if (p.first == key) return p.second;
    return std::nullopt;
}

// Drives single web steps of the controller without running a whole update. A test either calls
// useService and reads what was sent from service->requests(), or keeps the base fixture's fake
// client, reads http->requests() and plays the answers itself through reply or
// connectionDidFailWithError. The steps take their input from the complete action data, so begin,
// and deviceInfo where the body needs it, come before the step under test.
class OTAWebStepTest : public OTAControllerFixture {
protected:
    void TearDown() override {
        // The observer set by watchSteps captures this fixture and writes to done, so it is
        // removed before anything is torn down. The loopback service goes last, after the base
        // fixture has finished with the controller.
        controller->setStepCompletedObserver(nullptr);
        OTAControllerFixture::TearDown();
        service.reset();
    }
    // The controller's requests go to a loopback service that reads them with its own JSON.
    void useService() {
        // The service has to exist first, since both its certificate and its base URL are read
        // from it. The client is given that certificate to accept the loopback connection, and the
        // URL then points the web service controller at it.
        service = std::make_unique<SimulatedTerminalManagement>();
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = service->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        ws().setObjUrl(service->baseURL());
    }
    static trovix::derovOTA_WebserviceController& ws() { return trovix::derovOTA_WebserviceController::sharedInstance(); }
    // Only prepares the state that the web steps read: the reader's command form, the operation
    // code and the user's input. It starts no step, so each test calls the step itself. Calling it
    // again without clearOperation replaces these values but removes none of the other action
    // data.
    void begin(bool tlv, std::string_view operation = ota::kOtaOperation_UpdateFirmware_UserSelected,
               Dictionary input = credentials()) {
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(tlv);
        controller->addOrUpdateCompleteActionData(ota::kKey_UserOtaOperationCode, Value(std::string(operation)));
        controller->addOrUpdateCompleteActionData(ota::kKey_UserOtaInputDict, Value(std::move(input)));
    }
    void deviceInfo(Dictionary info) { controller->addOrUpdateCompleteActionData("FwData_deviceInfoDict", Value(std::move(info))); }
    // The one request the service got for a method.
    SimulatedTerminalManagement::Request sent(const std::string& method) {
        // Settling first lets the queued request reach the service before the list is read. When
        // none matched, an empty Request is returned, so the caller's member checks fail normally
        // instead of back() being called on an empty vector. A test that sends the same method
        // twice has to read service->requests() itself, because a second match fails the count
        // here.
        settle();
        std::vector<SimulatedTerminalManagement::Request> found;
        for (auto& r : service->requests())
            if (r.method == method) found.push_back(r);
        EXPECT_EQ(found.size(), 1u) << method;
        return found.empty() ? SimulatedTerminalManagement::Request{} : found.back();
    }
    // A reply to the method in flight, as the transport hands it over.
    void reply(const std::string& json) {
        // Hands the bytes straight to the web service controller, past the HTTP client. The answer
        // is taken for the step in flight, so a step must have been started and settled before
        // this is called.
        ws().connectionDidReceiveData(platform::Bytes(json.begin(), json.end()));
        settle();
    }
    void watchSteps() {
        // Records only the action name and drops the optional second argument. The list grows in
        // order of completion and is not emptied between cases, so looping tests clear it
        // themselves.
        controller->setStepCompletedObserver([this](const std::string& a, const std::optional<std::string>&) { done.push_back(a); });
        settle();
    }
    // Null until useService is called; sent and the tests that read service->requests() depend on
    // that call.
    std::unique_ptr<SimulatedTerminalManagement> service;
    // Names of the completed steps, in the order in which they completed.
    std::vector<std::string> done;
};

// ---------------------------------------------------------------- bodies

// Login: the credentials and DeviceInfo; a retry adds its debug message, the first has none.
TEST_F(OTAWebStepTest, Login_FirstAndRetry_DebugMessageOnlyOnRetry) {
    useService();
    watchSteps();
    begin(true);
    controller->OtaAction_WebService_Login("");
    // The text passed in becomes DebugMessage, while the empty text of the first call leaves the
    // member out altogether.
    controller->OtaAction_WebService_Login("Login_1");
    settle();
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].member("VendorID"), "V-1");
    EXPECT_EQ(requests[0].member("VendorSecret"), "vendor-secret-93");
    EXPECT_EQ(requests[0].member("AppID"), "A-1");
    EXPECT_EQ(requests[0].member("AppSecret"), "app-secret-71");
    EXPECT_TRUE(requests[0].objectPairs("DeviceInfo"));
    // Four credentials and DeviceInfo make five members. The exact count catches an unexpected
    // extra member, such as an empty DebugMessage, and the retry's count of six allows just that
    // one more.
    EXPECT_EQ(requests[0].memberCount(), 5);
    EXPECT_EQ(requests[1].member("DebugMessage"), "Login_1");
    EXPECT_EQ(requests[1].memberCount(), 6);
}

// CreateNewSession carries the Login token, the first KSN of the rule and DeviceInfo.
TEST_F(OTAWebStepTest, CreateSession_AfterLogin_LoginTokenAndKsn) {
    useService();
    watchSteps();
    service->onMethod("Login", SimulatedTerminalManagement::Reply::members({{"LoginToken", "LT-1"}}));
    begin(true);
    // The empty pinKsn is passed over and trackKsn is taken, so KSN becomes TK-1. EK-1 is present
    // as well, which shows that the track KSN is preferred to the EMV one.
    deviceInfo(Dictionary{{"pinKsn", Value("")}, {"trackKsn", Value("TK-1")}, {"emvKsn", Value("EK-1")}});
    controller->OtaAction_WebService_Login("");
    // The Login reply must have arrived and been stored before the session request is built, or
    // there would be no LT-1 to put in it.
    settle();
    controller->OtaAction_WebService_CreateSession();
    const auto r = sent("CreateNewSession");
    EXPECT_EQ(r.member("LoginToken"), "LT-1");
    EXPECT_EQ(r.member("KSN"), "TK-1");
    const auto info = r.objectPairs("DeviceInfo");
    ASSERT_TRUE(info);
    // The token travels twice: as a member of the request itself and again inside the DeviceInfo
    // text.
    EXPECT_EQ(valueIn(*info, "LoginToken"), "LT-1");
    EXPECT_EQ(r.memberCount(), 3);
}

// GetToken: UniqueID by its rule, the reader's IDs; the user token and force flag except for a target-version read.
TEST_F(OTAWebStepTest, GetToken_UpdateOrTargetRead_MembersByOperation) {
    struct Case {
        std::string_view operation;
        Dictionary info;
        Dictionary input;
        const char* uniqueID;
        // nullopt means that the member must be missing from the body, and "" that it must be
        // present but empty. A firmware update without an otaToken sends the empty text; a
        // target-version read sends neither member.
        std::optional<std::string> userToken, force;
        int members;
    };
    // UniqueID falls back step by step: U-1 from uid although pinKsn is there too, then PK from
    // pinKsn when uid is missing, then empty text when the reader gave neither. The two members
    // left out for the target-version read account for its count of 4 against 6.
    const Case cases[] = {
        {ota::kOtaOperation_UpdateFirmware_UserSelected,
         {{"uid", Value("U-1")}, {"pinKsn", Value("PK")}, {"productID", Value("P-9")}, {"vendorID", Value("VD")}},
         credentials(), "U-1", "", "false", 6},
        {ota::kOtaOperation_UpdateFirmware_UserSelected,
         {{"pinKsn", Value("PK")}, {"productID", Value("P-9")}, {"vendorID", Value("VD")}},
         with(with(credentials(), "otaToken", Value("OT")), "forceUpdate", Value(true)), "PK", "OT", "true", 6},
        {ota::kMainOperation_GetTargetVersion_Single, {{"productID", Value("P-9")}, {"vendorID", Value("VD")}},
         credentials(), "", std::nullopt, std::nullopt, 4},
    };
    useService();
    watchSteps();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.uniqueID);
        begin(true, k.operation, k.input);
        deviceInfo(k.info);
        controller->OtaAction_WebService_GetOtaToken();
        settle();
        // The service keeps the requests of earlier cases, so the last one belongs to this case;
        // settle above makes sure that it has arrived.
        const auto r = service->requests().back();
        EXPECT_EQ(r.method, "GetToken");
        EXPECT_EQ(r.member("UniqueID"), k.uniqueID);
        EXPECT_EQ(r.member("ProductID"), "P-9");
        EXPECT_EQ(r.member("VendorID"), "VD");
        EXPECT_EQ(r.member("UserOTAToken"), k.userToken);
        EXPECT_EQ(r.member("ForceUpdate"), k.force);
        EXPECT_EQ(r.memberCount(), k.members);
        clearOperation();
    }
}

// SetTargetVersion: the list type as text ("" for another value) and only the version keys given.
TEST_F(OTAWebStepTest, SetTargetVersion_Input_ListTypeAndCopiedKeys) {
    useService();
    // The number 1 goes out as the text "1". Of the version keys only firmwareVersion is given, so
    // it is copied under its wire name and KeyName must be missing rather than empty.
    begin(true, ota::kMainOperation_SetTargetVersion_Single,
          with(with(credentials(), "listType", Value(1)), "firmwareVersion", Value("2.1")));
    controller->OtaAction_WebService_SetTargetVersion_Single();
    auto r = sent("SetTargetVersion");
    EXPECT_EQ(r.member("ListType"), "1");
    EXPECT_EQ(r.member("FirmwareVersion"), "2.1");
    EXPECT_FALSE(r.member("KeyName"));
    EXPECT_EQ(r.memberCount(), 3);
    clearOperation();
    // 7 is not an accepted list type, so the member is still sent, but with empty text.
    begin(true, ota::kMainOperation_GetTargetVersion_Multiple, with(credentials(), "listType", Value(7)));
    controller->OtaAction_WebService_GetTargetVersion_Multiple();
    EXPECT_EQ(sent("GetTargetVersionList").member("ListType"), "");
}

// AuthenticateTerminal: one {CertIndex, Cert} per CA certificate, 0-based index, 1-based key; none gives [].
TEST_F(OTAWebStepTest, AuthenticateTerminal_Certificates_IndexedArray) {
    useService();
    begin(true);
    // The count decides how many FwData_CACert_ keys are read. With 2, the keys ending in 01 and
    // 02 are read and become CertIndex 0 and 1.
    controller->addOrUpdateCompleteActionData("FwData_numOfCACert", Value(2));
    controller->addOrUpdateCompleteActionData("FwData_CACert_01", Value("C1"));
    controller->addOrUpdateCompleteActionData("FwData_CACert_02", Value("C2"));
    controller->addOrUpdateCompleteActionData("FwData_TerminalCert", Value("TC"));
    controller->OtaAction_WebService_AuthenticateTerminal();
    auto r = sent("AuthenticateTerminal");
    EXPECT_EQ(r.member("SignedTermPubKey"), "TC");
    const auto certs = r.arrayOfObjects("SignedCACerts");
    ASSERT_TRUE(certs);
    // Only the members inside each object are sorted, so C1 still has to come before C2 in the
    // array.
    EXPECT_EQ(sortedMembers(*certs),
              sortedMembers({{{"CertIndex", "0"}, {"Cert", "C1"}}, {{"CertIndex", "1"}, {"Cert", "C2"}}}));
    clearOperation();
    begin(true);
    // No certificate count is set after the clear, and the member is then sent as an empty array
    // instead of being left out. The request is read with back() because the service now holds two
    // of this method, which sent would reject.
    controller->OtaAction_WebService_AuthenticateTerminal();
    settle();
    EXPECT_EQ(service->requests().back().member("SignedCACerts"), "[]");
}

// KSNInfos by reader form: TLV three always and the rest when present; the older form 00 to 03.
TEST_F(OTAWebStepTest, GetWorkingKey_KsnInfos_ByForm) {
    const Dictionary all{{"pinKsn", Value("K1")}, {"emvKsn", Value("K2")}, {"trackKsn", Value("K3")},
                         {"macKsn", Value("K4")}, {"nfcKsn", Value("K5")}, {"messageKsn", Value("K6")}};
    struct Case {
        const char* name;
        bool tlv;
        Dictionary info;
        std::vector<Pairs> expected;
    };
    // In the first case emvKsn is missing, yet its entry 010202 is sent with a Type and no KSN, as
    // the first three types are fixed. The empty macKsn counts as not present, so 010404 is
    // dropped along with the missing 010505 and 010606. The older form ignores the NFC and message
    // KSNs even when the reader supplies them.
    const Case cases[] = {
        {"TLV without MAC KSN", true, {{"pinKsn", Value("K1")}, {"trackKsn", Value("K3")}, {"macKsn", Value("")}},
         {{{"Type", "010101"}, {"KSN", "K1"}}, {{"Type", "010202"}}, {{"Type", "010303"}, {"KSN", "K3"}}}},
        {"TLV all six", true, all,
         {{{"Type", "010101"}, {"KSN", "K1"}}, {{"Type", "010202"}, {"KSN", "K2"}}, {{"Type", "010303"}, {"KSN", "K3"}},
          {{"Type", "010404"}, {"KSN", "K4"}}, {{"Type", "010505"}, {"KSN", "K5"}}, {{"Type", "010606"}, {"KSN", "K6"}}}},
        {"older form", false, all,
         {{{"Type", "00"}, {"KSN", "K1"}}, {{"Type", "01"}, {"KSN", "K2"}}, {{"Type", "02"}, {"KSN", "K3"}},
          {{"Type", "03"}, {"KSN", "K4"}}}},
    };
    useService();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        begin(k.tlv, ota::kOtaOperation_KeyInjection_UserSelected);
        deviceInfo(k.info);
        controller->OtaAction_WebService_GetWorkingKey();
        settle();
        const auto r = service->requests().back();
        // The reader's form selects the service method as well as the type codes.
        EXPECT_EQ(r.method, k.tlv ? "InjectWorkingKey3" : "InjectWorkingKey");
        const auto infos = r.arrayOfObjects("KSNInfos");
        ASSERT_TRUE(infos);
        EXPECT_EQ(sortedMembers(*infos), sortedMembers(k.expected));
        clearOperation();
    }
}

// The download's FWID: the operation's token on TLV readers; main processor then configuration for ST; the TLV token.
TEST_F(OTAWebStepTest, GetEncFirmware_Downloads_FwidAndCounter) {
    useService();
    watchSteps();
    // Four different tokens in one reply, so the FWID of a download shows which of them the
    // operation picked.
    service->onMethod("GetToken", SimulatedTerminalManagement::Reply::members(
                                      {{"FirmwareToken", "FT"}, {"MainProcessorToken", "MT"}, {"ConfigToken", "CT"}, {"TLVToken", "LT"}}));
    begin(true);
    controller->OtaAction_WebService_GetOtaToken();
    settle();
    controller->OtaAction_WebService_GetEncFirmware();
    EXPECT_EQ(sent("UpdateFirmware2").member("FWID"), "FT");
    EXPECT_EQ(controller->completeActionDataDict().number("kCounter_WebService_GetEncFirmware").valueOr(0), 1);

    // Ends the first operation, so the next one starts its own download count and asks for its
    // tokens anew.
    clearOperation();
    begin(false, ota::kOtaOperation_UpdateFirmware_ZR0_ST);
    controller->OtaAction_WebService_GetOtaToken();
    settle();
    // The same call made twice, and the download counter tells them apart: the first takes
    // MainProcessorToken and the second ConfigToken, giving MT and then CT. A reader of the older
    // form uses UpdateFirmware, and the exact name comparison below leaves out the earlier
    // UpdateFirmware2 request.
    controller->OtaAction_WebService_GetEncFirmware();
    controller->OtaAction_WebService_GetEncFirmware();
    settle();
    std::vector<std::string> fwids;
    for (const auto& r : service->requests())
        if (r.method == "UpdateFirmware") fwids.push_back(r.member("FWID").value_or("?"));
    EXPECT_EQ(fwids, (std::vector<std::string>{"MT", "CT"}));
    // A third download would be refused: this one counts as the first.
    controller->addOrUpdateCompleteActionData("kCounter_WebService_GetEncFirmware", Value(0));
    // There is no clearOperation before this, so the token reply stored for the previous operation
    // is still there and supplies LT without another GetToken.
    begin(false, ota::kOtaOperation_UpdateTlvConfig);
    controller->OtaAction_WebService_GetEncFirmware();
    settle();
    EXPECT_EQ(service->requests().back().member("FWID"), "LT");
}

// DeviceInfo: one JSON object, the reader's pairs then the host's and the SDK's, ending with the time zone.
TEST_F(OTAWebStepTest, DeviceInfoString_Reader_OneObjectInOrder) {
    struct Mode {
        int mode;
        const char* channel;
    };
    // 7 stands for a mode without a name of its own and must come out as Unknown instead of being
    // left out.
    for (const Mode m : {Mode{1, "Audio"}, Mode{2, "BTv2"}, Mode{3, "BTv4"}, Mode{7, "Unknown"}}) {
        SCOPED_TRACE(m.channel);
        facade->commMode = m.mode;
        begin(true);
        // Each value tests one conversion. The quotes in firmwareVersion must be escaped and read
        // back unchanged. The number 1 becomes "true" under isCharging but empty text under the
        // key i, so the key matters and not just the value. The number 3.9 under batteryLevel also
        // gives empty text.
        deviceInfo(Dictionary{{"firmwareVersion", Value("1.\"2\"")}, {"isCharging", Value(1)},
                              {"isUsbConnected", Value(false)}, {"batteryLevel", Value(3.9)}, {"i", Value(1)}});
        controller->addOrUpdateCompleteActionData("FwData_McuInfo", Value("MCU"));
        const std::string text = controller->getDeviceInfoStringForWS();
        // Stops the test here if the text is too short, because the check for a trailing comma
        // reads the character before the closing brace.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.back(), '}');
        EXPECT_NE(text[text.size() - 2], ',');
        SimulatedTerminalManagement::Request body;
        // DeviceInfo travels as a JSON string that itself contains JSON. The loop escapes quotes
        // and backslashes to wrap the text in that way, so {"i":""} becomes "{\"i\":\"\"}", and
        // the service's own parser can then unpack it as it would a real request.
        body.body = R"({"DeviceInfo": )" + std::string("\"");
        for (char c : text) body.body += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        body.body += "\"}";
        const auto pairs = body.objectPairs("DeviceInfo");
        ASSERT_TRUE(pairs) << text;
        EXPECT_EQ(valueIn(*pairs, "firmwareVersion"), "1.\"2\"");
        EXPECT_EQ(valueIn(*pairs, "isCharging"), "true");
        EXPECT_EQ(valueIn(*pairs, "isUsbConnected"), "false");
        EXPECT_EQ(valueIn(*pairs, "batteryLevel"), "");
        EXPECT_EQ(valueIn(*pairs, "i"), "");
        EXPECT_EQ(valueIn(*pairs, "commChannel"), m.channel);
        EXPECT_EQ(valueIn(*pairs, "APIVersion_OTAController"), "1.4.0");
        const auto keys = keysOf(*pairs);
        // LoginToken and SessionID are expected although no login has taken place, so their keys
        // are written even without a stored reply.
        const std::vector<std::string> tail{"mcuInfo", "iOS_systemVersion", "iOS_model", "iOS_machineName", "LoginToken",
                                            "SessionID", "commChannel", "APIVersion_OTAController",
                                            "APIVersion_ZAZezovaController", "ZAZezovaControllerName",
                                            "phoneSystemTime", "phoneTimeZone"};
        // Five reader pairs and twelve fixed ones make 17. This has to be an ASSERT, since the
        // comparison below reads twelve keys starting at index 5. The order among the five reader
        // pairs is left open.
        ASSERT_EQ(keys.size(), 5 + tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), keys.begin() + 5));
        const std::string time = valueIn(*pairs, "phoneSystemTime").value_or("");
        // 8 characters of date, a space, 8 of time and 4 for the point and milliseconds make 21.
        EXPECT_EQ(time.size(), 21u) << time;  // yy-MM-dd HH:mm:ss.SSS
        clearOperation();
    }
}

// ---------------------------------------------------------------- routing

// Replies to the step in flight: "0000" or no code completes; another code ends with 5 and the service's text.
TEST_F(OTAWebStepTest, ReceiveWsResponse_Codes_CompleteOrFail) {
    struct Case {
        const char* reply;
        bool completes;
    };
    const Case cases[] = {{R"({"ResponseCode": "0000"})", true},
                          {R"({"TokenX": "1"})", true},
                          {R"({"ResponseCode": "0001", "ResponseMessage": "Invalid vendor"})", false}};
    watchSteps();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reply);
        // Completions and delegate calls from the previous case would otherwise be counted in this
        // one.
        done.clear();
        delegate->calls.clear();
        begin(true);
        // Puts a step in flight, so that the reply below has something to complete or to fail.
        controller->OtaAction_WebService_GetOtaToken();
        settle();
        reply(k.reply);
        settle();
        // A refused step is not reported as completed as well: the observer stays silent and the
        // delegate alone hears of the failure.
        EXPECT_EQ(done.size(), k.completes ? 1u : 0u);
        if (!k.completes) {
            ASSERT_EQ(delegate->calls.size(), 1u);
            EXPECT_EQ(delegate->calls[0].result, trovix::ZAZezovaOTAResult_Failed);
            EXPECT_EQ(delegate->calls[0].message, "Invalid vendor");
        }
        clearOperation();
    }
}

// A failing Logout, or one whose exchange fails, still completes and forgets the stored replies.
TEST_F(OTAWebStepTest, Logout_FailureOrTransportError_CompletesAndClears) {
    watchSteps();
    for (const bool transport : {false, true}) {
        SCOPED_TRACE(transport);
        done.clear();
        begin(true);
        // Logout needs a stored Login reply, both to have a token to send and to have something to
        // forget afterwards.
        controller->OtaAction_WebService_Login("");
        settle();
        reply(R"({"ResponseCode": "0000", "LoginToken": "LT"})");
        controller->OtaAction_WebService_Logout();
        settle();
        // Finding LT in the Logout body proves that the reply was stored, so the empty text read
        // back later shows that it was cleared and not that it was never there.
        EXPECT_NE(lastBody(*http).find("LT"), std::string::npos);
        if (transport) ws().connectionDidFailWithError(platform::HttpError{platform::HttpError::kTimedOut, "timed out"});
        else reply(R"({"ResponseCode": "0099", "ResponseMessage": "No"})");
        settle();
        EXPECT_EQ(done, (std::vector<std::string>{"kOtaAction_WebService_Login", "kOtaAction_WebService_Logout"}));
        EXPECT_EQ(ws().getWsResponseStringByWsMethodCode("Login", "LoginToken"), "");
        // Neither kind of Logout failure is reported to the delegate.
        EXPECT_TRUE(delegate->calls.empty());
        clearOperation();
    }
}

// A transport failure of a primary step ends with 4 and its description; a second-pipeline outcome changes nothing.
TEST_F(OTAWebStepTest, ConnectionError_PrimaryOrSecondPipeline) {
    watchSteps();
    begin(true);
    controller->OtaAction_WebService_GetOtaToken();
    settle();
    // Completes the primary step and stores the firmware token, without which NotifyTMS would not
    // be sent.
    reply(R"({"ResponseCode": "0000", "FirmwareToken": "FT"})");
    ASSERT_EQ(done.size(), 1u);
    controller->OtaAction_WebService_NotifyTMS_Started();
    settle();
    ASSERT_EQ(requestsTo("NotifyTMS"), 1u);
    // A refusal and then a transport error, both while NotifyTMS is the latest request. Neither
    // may add a completed step or end the operation, so done stays at the single GetToken entry.
    reply(R"({"ResponseCode": "0001", "ResponseMessage": "bad"})");
    ws().connectionDidFailWithError(platform::HttpError{platform::HttpError::kTimedOut, "timed out"});
    settle();
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(done.size(), 1u);
    clearOperation();

    begin(true);
    // The same kind of error as above, but now for a primary step, where it ends the operation and
    // the error's own description becomes the message.
    controller->OtaAction_WebService_VerifyEncK1();
    settle();
    ws().connectionDidFailWithError(platform::HttpError{platform::HttpError::kCannotConnectToHost, "Could not connect"});
    settle();
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, trovix::ZAZezovaOTAResult_ServerCommError);
    EXPECT_EQ(delegate->calls[0].message, "Could not connect");
}

// No network before a primary step: 1 "No internet connection.", nothing sent.
TEST_F(OTAWebStepTest, PrimaryStep_NoNetwork_EndsWithSetupError) {
    // Both flags false make the network unreachable, so the step ends before a request is handed
    // to the client.
    reachability->setDefaultFlags({false, false});
    begin(true);
    controller->OtaAction_WebService_CreateSession();
    settle();
    EXPECT_TRUE(http->requests().empty());
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, trovix::ZAZezovaOTAResult_SetupError);
    EXPECT_EQ(delegate->calls[0].message, "No internet connection.");
}

// NotifyTMS needs the operation's token and is never sent for an update by hex; its body names the reader.
TEST_F(OTAWebStepTest, NotifyTMS_TokenAndOperation_SentOnlyWithToken) {
    begin(true);
    // No token has been fetched yet, so the call is dropped silently.
    controller->OtaAction_WebService_NotifyTMS_Failed("x");
    settle();
    EXPECT_EQ(requestsTo("NotifyTMS"), 0u);
    controller->OtaAction_WebService_GetOtaToken();
    settle();
    reply(R"({"ResponseCode": "0000", "FirmwareToken": "FT"})");
    deviceInfo(Dictionary{{"uid", Value("U-1")}, {"productID", Value("P")}, {"vendorID", Value("V")},
                          {"firmwareVersion", Value("F")}});
    // The text is sent with the prefix failed_, which gives failed_Oops in the body. The other
    // parts searched for are the reader's UID, the operation's token, the firmware version's
    // member name and the phone's time.
    controller->OtaAction_WebService_NotifyTMS_Failed("Oops");
    settle();
    ASSERT_EQ(requestsTo("NotifyTMS"), 1u);
    const std::string body = lastBody(*http);
    for (const char* part : {"\"failed_Oops\"", "\"U-1\"", "\"FT\"", "\"FirmwareVersion\"", "\"phoneSystemTime\""})
        EXPECT_NE(body.find(part), std::string::npos) << part;
    // Only the operation code changes and the firmware token stays stored, so it is the operation
    // alone that holds back the notification. The count therefore remains at the one request sent
    // before.
    controller->addOrUpdateCompleteActionData(ota::kKey_UserOtaOperationCode,
                                              Value(std::string(ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected)));
    controller->OtaAction_WebService_NotifyTMS_Aborted();
    settle();
    EXPECT_EQ(requestsTo("NotifyTMS"), 1u);
}

// A sent request of a long web step keeps the reader in update mode; the login steps do not.
TEST_F(OTAWebStepTest, StartJsonWsEnded_WebStep_StartsKeepAlive) {
    begin(true);
    controller->OtaAction_WebService_GetOtaToken();
    settle();
    EXPECT_TRUE(facade->commands.empty());
    // Sending this request also sends one command to the reader. It carries the name of the web
    // step as its otaAction, and the flag checked below records that a web reply is still awaited.
    controller->OtaAction_WebService_VerifyEncK1();
    settle();
    ASSERT_EQ(facade->commands.size(), 1u);
    EXPECT_EQ(facade->commands[0].ifDictionary()->text("otaAction").valueOr(""), "kOtaAction_WebService_VerifyEncK1");
    EXPECT_TRUE(controller->getBoolValueOfCompleteActionData("kKeepFwAliveData_IsWaitingWsResponse"));
    // The web reply while the keep-alive is out waits for the reader's answer.
    watchSteps();
    // The reply has arrived, but the step may not complete while the reader still owes its answer
    // to the keep-alive command; completing now would let the next step overlap that command.
    reply(R"({"ResponseCode": "0000"})");
    EXPECT_TRUE(done.empty());
    // The reader's answer releases the held web reply, and the step then completes exactly once.
    controller->receiveOTAResponse(Dictionary{
        {"otaDict_EmvDevice", Value(Dictionary{{"DF30", Value("0C51")}, {"DF73", Value("01")}})}});
    settle();
    EXPECT_EQ(done, (std::vector<std::string>{"kOtaAction_WebService_VerifyEncK1"}));
}

}  // namespace
