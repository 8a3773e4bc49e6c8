// The reader update controller on virtual time: start-up checks, binding,
// stop and the immediate stop, progress values, the action timer and its
// timeouts, the failure exit and the completion callbacks, and what its
// debug output leaves out.
#include "DRLibrary_ZAZezovaOTA/OTAControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerProvider.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/CurlHttpClient.h"
#include "support/TempDirectory.h"

#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;
using namespace otatest;
namespace ota = trovix::ota;
using Op = ZAZezovaOTAControllerFacade::Operation;

// Fixture that drives one controller on virtual time against recording fakes: the delegate keeps
// callbacks and progress, the facade keeps reader commands, and the HTTP client keeps web
// requests. A test starts an operation through the public requests or writes its record directly
// with recordStep, then moves the scheduler and reads what the fakes kept. Callbacks pass through
// the main queue, so settle() or runFor() has to come before any look at the delegate. The web
// service controller, the temporary command data and the timer are shared singletons, so tests
// also change state outside the controller itself.
class OTAControllerTest : public OTAControllerFixture {
protected:
    using Start = void (ZAZezovaOTAController::*)(const Dictionary&);

    // The request's callbacks so far, after the main queue ran.
    const std::vector<RecordingOTADelegate::Call>& calls() {
        // Callbacks are queued, not made inside the request, so reading the list before this would
        // miss them. The result is a reference to the live list: calls that arrive later show up
        // in it too.
        settle();
        return delegate->calls;
    }
    // A running remote firmware update, waiting for the reader's device information.
    void startFirmwareUpdate() {
        // Needs an idle controller, otherwise the request is refused with 8. The assertion below
        // ends only this helper, not the calling test, so a failed start shows up as further
        // failures in the caller.
        controller->startRemoteFirmwareUpdateWithData(credentials());
        settle();
        ASSERT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Busy);
    }
    // Gives the running operation a firmware token, as the service's GetToken reply does.
    void storeFirmwareToken(const std::string& token) {
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(true);
        auto& ws = trovix::derovOTA_WebserviceController::sharedInstance();
        // Names the web call first, so that the bytes handed over below are taken as the reply to
        // GetToken. No server is involved: the reply goes straight into the receiving method.
        ws.startJsonWs("GetToken", {});
        // The token is pasted into the JSON without escaping, so a token with a quote or a
        // backslash would break the reply.
        const std::string reply = R"({"ResponseCode": "0000", "FirmwareToken": ")" + token + "\"}";
        ws.connectionDidReceiveData(platform::Bytes(reply.begin(), reply.end()));
        settle();
        // Drops the requests made so far. Later counts and requests().at(0) then see what the
        // tested step sends and not the GetToken call.
        http->clear();
    }
    // Sets up the record of a running step directly, as the step sequencer does.
    void recordStep(std::string_view operation, std::string_view actionStep, std::string_view current = {}) {
        // Writes over the record without emptying it. When no current code is given, an older one
        // stays in place, which is why the table tests clear the record before each call.
        controller->addOrUpdateCompleteActionData(ota::kKey_UserOtaOperationCode, Value(std::string(operation)));
        if (!current.empty())
            controller->addOrUpdateCompleteActionData(ota::kKey_CurrentOtaOperationCode, Value(std::string(current)));
        controller->updateCurrentOtaActionCode(actionStep);
    }
};

// Every start-up refusal: its result and text through the requested operation's callback, nothing sent, Idle.
TEST_F(OTAControllerTest, StartUp_CheckFails_RefusedThroughOwnCallback) {
    testsupport::TempDirectory bundle("ota-bundle");
    // Opening and closing the stream at once leaves a file of length zero, which exists and can be
    // opened but has no content. It gives error 02 below, while a name leading out of the bundle
    // gives error 01.
    std::ofstream(bundle.path("empty.hex")).close();
    const Dictionary local{{"dekBDK", Value("0123456789ABCDEFFEDCBA9876543210")}};
    // One refused request: an optional change to the fakes, the method to start, its input, and
    // the single callback expected with its result and exact text. An empty arrange means the
    // fixture is used as set up.
    struct Case {
        const char* name;
        std::function<void(OTAControllerTest&)> arrange;
        Start start;
        Dictionary input;
        const char* callback;
        unsigned result;
        std::string message;
    };
    // Several cases break two things at once to pin the order of the checks. With no network and
    // an empty input the answer is 4, so the network comes before the credentials; with both appID
    // and vendorID empty the text names vendorID, so that one is looked at first.
    const Case cases[] = {
        {"unbound", [](OTAControllerTest& t) {
             // This facade offers just the name check and the controller setter. The credentials
             // are valid and the network is up, so the 5 comes from the lacking operations and not
             // from the input.
             t.controller->setZAZezovaController(std::make_shared<RecordingOTAFacade>(
                 RecordingOTAFacade::Operations{Op::validateZAZezovaController, Op::setOTAController}));
         }, &ZAZezovaOTAController::getTargetVersionWithData, credentials(), "targetVersion", 5,
         "This ZAZezovaController version do not support OTA."},
        {"no network, before credentials", [](OTAControllerTest& t) { t.reachability->setDefaultFlags({}); },
         &ZAZezovaOTAController::startRemoteKeyInjectionWithData, Dictionary{}, "key", 4, "No internet connection."},
        {"empty appID", {}, &ZAZezovaOTAController::startRemoteFirmwareUpdateWithData,
         with(credentials(), "appID", Value("")), "remoteFirmware", 1, "Invalid appID"},
        {"first failure wins", {}, &ZAZezovaOTAController::startRemoteConfigUpdateWithData,
         with(with(credentials(), "appID", Value("")), "vendorID", Value("")), "remoteConfig", 1, "Invalid vendorID"},
        {"vendorSecret not a text", {}, &ZAZezovaOTAController::getTargetVersionWithData,
         with(credentials(), "vendorSecret", Value(7)), "targetVersion", 1, "Invalid vendorSecret"},
        {"missing appSecret", {}, &ZAZezovaOTAController::getTargetVersionWithData,
         [] { auto d = credentials(); d.remove("appSecret"); return d; }(), "targetVersion", 1, "Invalid appSecret"},
        {"local without image, no URL, no network", [](OTAControllerTest& t) {
             // Takes away the URL and the network, each of which stops a remote update. The
             // expected text still names the missing image, so a local update must not trip over
             // either of them first.
             trovix::derovOTA_WebserviceController::sharedInstance().setObjUrl(std::nullopt);
             t.reachability->setDefaultFlags({});
         }, &ZAZezovaOTAController::startLocalFirmwareUpdateWithData, with(local, "encHex", Value("")), "localFirmware",
         1, "Missing encHex or encHexFilename input"},
        {"local without key", {}, &ZAZezovaOTAController::startLocalConfigUpdateWithData,
         Dictionary{{"encHex", Value(":00000001FF")}}, "localConfig", 1, "Missing dekBDK input"},
        {"listType as text", {}, &ZAZezovaOTAController::setTargetVersionWithData,
         with(credentials(), "listType", Value("0")), "setTargetVersion", 1,
         "Invalid targetVersionType, NSNumber expected."},
        {"listType 2", {}, &ZAZezovaOTAController::setTargetVersionWithData, with(credentials(), "listType", Value(2)),
         "setTargetVersion", 1, "Invalid targetVersionType"},
        {"listType missing", {}, &ZAZezovaOTAController::getTargetVersionListWithData, credentials(),
         "targetVersionList", 1, "Missing targetVersionType"},
        {"no device", [](OTAControllerTest& t) { t.facade->present = false; },
         &ZAZezovaOTAController::getTargetVersionWithData, credentials(), "targetVersion", 1, "No device connection."},
        {"another controller bound", [](OTAControllerTest& t) { t.facade->otherBound = std::make_shared<platform::Object>(); },
         &ZAZezovaOTAController::getTargetVersionWithData, credentials(), "targetVersion", 1,
         "ZAZezovaController not set."},
        {"no URL", [](OTAControllerTest&) {
             // Set on the service controller directly, because setOTAServerURLWithResult refuses
             // an empty optional and would keep the old URL.
             trovix::derovOTA_WebserviceController::sharedInstance().setObjUrl(std::nullopt);
         }, &ZAZezovaOTAController::startRemoteFirmwareUpdateWithData, credentials(), "remoteFirmware", 1,
         "OTA Server URL not set."},
        {"empty hex file", {}, &ZAZezovaOTAController::startLocalFirmwareUpdateWithData,
         with(with(local, "encHexFilename", Value("empty.hex")), "bundle", Value(bundle.path())), "localFirmware", 1,
         "Read hex file error 02 - Empty file."},
        {"hex file outside the bundle", {}, &ZAZezovaOTAController::startLocalFirmwareUpdateWithData,
         with(with(local, "encHexFilename", Value("../empty.hex")), "bundle", Value(bundle.path())), "localFirmware", 1,
         "Read hex file error 01 - Error: The file \"../empty.hex\" couldn't be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once and will run TearDown once more at the
        // end. Tearing down first and then setting up keeps the pairs matched and gives each case
        // a fresh controller, so a changed facade or a removed URL does not reach the next one.
        TearDown();
        SetUp();
        // Has to follow SetUp, which would otherwise undo the change. Calling an empty
        // std::function throws, hence the test before it.
        if (c.arrange) c.arrange(*this);
        (controller.get()->*c.start)(c.input);
        // Guards the index accesses below. calls() also drains the queue, so a second, unwanted
        // callback from the queue would be counted here.
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(delegate->calls[0].callback, c.callback);
        EXPECT_EQ(delegate->calls[0].result, c.result);
        EXPECT_EQ(delegate->calls[0].message, c.message);
        // The conversion to std::string makes this compare text; two plain character pointers
        // would be compared by address. The list callback has to hand over an empty array even
        // when the request is refused.
        if (c.callback == std::string("targetVersionList")) {
            EXPECT_EQ(delegate->calls[0].list, platform::Array{});
        }
        // A refusal has to come before any effect: no reader command, no web request, no progress
        // value, and a state that lets the next request start.
        EXPECT_TRUE(facade->commands.empty());
        EXPECT_TRUE(http->requests().empty());
        EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
        EXPECT_TRUE(delegate->progress.empty());
    }
}

// A request while another runs gets 8 through its own callback; the running one goes on to its own end.
TEST_F(OTAControllerTest, StartUp_WhileBusy_RefusedWith8RunningOneCompletes) {
    // Becomes the running operation. The fake reader gives no answer, so it stays Busy until its
    // device-information step times out, and the two requests below meet a busy controller.
    controller->getTargetVersionWithData(credentials());
    settle();
    controller->startRemoteFirmwareUpdateWithData(credentials());
    reachability->setDefaultFlags({});  // a network failure does not come first
    controller->startRemoteKeyInjectionWithData(credentials());
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(delegate->calls[0].callback, "remoteFirmware");
    EXPECT_EQ(delegate->calls[1].callback, "key");
    for (const auto& call : delegate->calls) {
        EXPECT_EQ(call.result, 8u);
        EXPECT_EQ(call.message, "Invalid state - ZAZezovaOTAState is not idle.");
    }
    // The refused requests must leave the record alone. Had one of them written its own code, the
    // timeout below would be reported through the wrong callback.
    EXPECT_EQ(controller->getOperationCode_UserSelected(), ota::kMainOperation_GetTargetVersion_Single);
    // Ten seconds is the limit of the device-information step. The text (10-1.00) is built from
    // that limit and from the progress reached, 1.0 being the value recorded when the request was
    // accepted.
    scheduler->runFor(10s);
    ASSERT_EQ(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls[2].callback, "targetVersion");
    EXPECT_EQ(delegate->calls[2].result, 3u);
    EXPECT_EQ(delegate->calls[2].message, "Device timeout (10-1.00)");
    // For a target-version read the error text is delivered twice, as the message and under
    // errorMessage in the data dictionary.
    EXPECT_EQ(delegate->calls[2].data, (Dictionary{{"errorMessage", Value("Device timeout (10-1.00)")}}));
    // A target-version operation reports no progress, though 1.0 is recorded.
    EXPECT_TRUE(delegate->progress.empty());
    EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
}

// An accepted request: its code and input in the record, Busy, progress 1.0, the device-information command sent.
TEST_F(OTAControllerTest, StartUp_Accepted_RecordsCodeAndAsksDeviceInfo) {
    struct Case {
        const char* name;
        Start start;
        Dictionary input;
        std::string_view code;
        bool progress;
    };
    // The same request method can lead to different codes: configType 2 gives the ordinary
    // configuration and configType 1 the TLV one. A text as listType is refused by
    // setTargetVersionWithData but does no harm in getTargetVersionWithData, which does not look
    // at it.
    const Case cases[] = {
        {"target-version read ignores listType", &ZAZezovaOTAController::getTargetVersionWithData,
         with(credentials(), "listType", Value("0")), ota::kMainOperation_GetTargetVersion_Single, false},
        {"configType 2: ordinary configuration", &ZAZezovaOTAController::startRemoteConfigUpdateWithData,
         with(credentials(), "configType", Value(2)), ota::kOtaOperation_UpdateSetting_UserSelected, true},
        {"configType 1: TLV configuration", &ZAZezovaOTAController::startRemoteConfigUpdateWithData,
         with(credentials(), "configType", Value(1)), ota::kOtaOperation_UpdateTlvConfig, true},
        {"list with listType 1", &ZAZezovaOTAController::getTargetVersionListWithData,
         with(credentials(), "listType", Value(1)), ota::kMainOperation_GetTargetVersion_Multiple, false},
        {"local from hex text", &ZAZezovaOTAController::startLocalConfigUpdateWithData,
         Dictionary{{"dekBDK", Value("00")}, {"encHex", Value(":00000001FF")}},
         ota::kOtaOperation_UpdateSetting_UpdateByHex_UserSelected, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        (controller.get()->*c.start)(c.input);
        // An accepted request stays silent until it ends, so a callback at this point would mean
        // that it was refused.
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Busy);
        EXPECT_EQ(controller->getOperationCode_UserSelected(), c.code);
        EXPECT_EQ(controller->getActionCode_Current(), std::optional<std::string>("getDeviceInfo"));
        // The input is kept unchanged, including entries the operation ignores. A missing entry
        // reads as an empty dictionary here and fails the comparison, since no case has an empty
        // input.
        EXPECT_EQ(controller->completeActionDataDict().dictionary(ota::kKey_UserOtaInputDict).valueOr({}), c.input);
        ASSERT_EQ(facade->commands.size(), 1u);
        // Yields a pointer that is null when the command is not a dictionary; the assertion below
        // stops the test before it is used.
        const auto* command = facade->commands[0].ifDictionary();
        ASSERT_TRUE(command);
        EXPECT_EQ(command->text("function").valueOr(""), "getDeviceInfo");
        EXPECT_EQ(command->text("otaAction").valueOr(""), "getDeviceInfo");
        // The fallback of 0 turns a missing entry into a failed comparison with 4.
        EXPECT_EQ(command->number("otaData_resendCount").valueOr(0), 4);
        EXPECT_EQ(delegate->progress, c.progress ? std::vector<float>{1.0f} : std::vector<float>{});
        // Only the remote updates ask whether the service's host is reachable.
        const bool remote = c.code == ota::kOtaOperation_UpdateSetting_UserSelected ||
                            c.code == ota::kOtaOperation_UpdateTlvConfig;
        // The host is the one in the service URL, without scheme or path. The target-version
        // requests and the local update are accepted without asking about any host.
        EXPECT_EQ(reachability->askedHostNames(),
                  remote ? std::vector<std::string>{"tms.example"} : std::vector<std::string>{});
    }
}

// Binding: none, a facade that refuses the name or lacks an operation change nothing; an accepted one gets this controller.
TEST_F(OTAControllerTest, SetZAZezovaController_RefusedOrAccepted_BindsOnlyAccepted) {
    // The empty pointers are typed because a facade and a card reader controller are both accepted
    // as arguments, and a bare nullptr would not say which is meant.
    EXPECT_FALSE(controller->setZAZezovaController(std::shared_ptr<ZAZezovaOTAControllerFacade>()));
    EXPECT_FALSE(controller->setZAZezovaController(std::shared_ptr<trovix::ZAZezovaController>()));
    auto refusing = std::make_shared<RecordingOTAFacade>();
    refusing->acceptsName = false;
    EXPECT_FALSE(controller->setZAZezovaController(refusing));
    // Offers everything except the setter that would hand it this controller, so binding it could
    // not be completed and has to be refused beforehand.
    auto withoutSet = std::make_shared<RecordingOTAFacade>(RecordingOTAFacade::Operations::allBut({Op::setOTAController}));
    EXPECT_FALSE(controller->setZAZezovaController(withoutSet));
    // Both counts must be zero: a refused facade must not have been given the controller, or it
    // would hold a link that the controller does not know of.
    EXPECT_EQ(refusing->setCalls + withoutSet->setCalls, 0);
    // The first facade is still the bound one: a request passes its identity check.
    EXPECT_EQ(facade->bound, std::static_pointer_cast<trovix::EmvDevice3_UpdateControllerLink>(controller));
    // Start-up compares the controller held by the bound facade with itself and answers
    // "ZAZezovaController not set." on a mismatch. No callback and one command on the first facade
    // show that the refused ones did not replace it.
    controller->getTargetVersionWithData(credentials());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(facade->commands.size(), 1u);
    // Through the provider the card reader layer finds this same controller.
    EXPECT_EQ(trovix::ZAZezovaOTAControllerProvider::sharedController(),
              std::static_pointer_cast<trovix::ZAZezovaOTAControllerInterface>(controller));
}

// The service URL: none is refused and keeps the previous one.
TEST_F(OTAControllerTest, SetOTAServerURL_None_RefusedPreviousKept) {
    EXPECT_FALSE(controller->setOTAServerURLWithResult(std::nullopt));
    EXPECT_EQ(trovix::derovOTA_WebserviceController::sharedInstance().objUrl(), std::optional<std::string>(kServiceURL));
}

// Stop while idle: no callback; stop during an operation: one Stopped a second later, and a new request may start meanwhile.
TEST_F(OTAControllerTest, Stop_IdleOrRunning_OneStoppedOneSecondLater) {
    controller->stop();
    // Twice the delay after which a stop reports, so a Stopped wrongly scheduled while idle would
    // have arrived by now.
    scheduler->runFor(2s);
    EXPECT_TRUE(delegate->calls.empty());

    startFirmwareUpdate();
    controller->stop();
    // One millisecond short of the delay. The record is already empty and the state Idle, so
    // stopping clears at once and delays nothing but the callback.
    scheduler->runFor(999ms);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
    EXPECT_TRUE(controller->completeActionDataDict().empty());
    // Starts a second operation while the first one's Stopped is still pending. At 1000 ms the
    // callback must name the firmware update, so its code has to be kept from the moment of the
    // stop; the record now holds the target-version code.
    controller->getTargetVersionWithData(credentials());
    scheduler->runFor(1ms);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].callback, "remoteFirmware");
    EXPECT_EQ(delegate->calls[0].result, 6u);
    EXPECT_EQ(delegate->calls[0].message, "Stopped");
    EXPECT_EQ(controller->getOperationCode_UserSelected(), ota::kMainOperation_GetTargetVersion_Single);
    // The new request has to lift the stopped mark, and the late callback must not set it again or
    // end the new operation.
    EXPECT_FALSE(controller->isStopped());
    EXPECT_EQ(facade->commands.size(), 2u);  // one device-information command each, nothing else
    EXPECT_EQ(facade->disconnects, 0);
}

// Two operations stopped within one second each get their own Stopped.
TEST_F(OTAControllerTest, Stop_TwiceWithinASecond_EachOperationStoppedOnce) {
    // The first stop falls at 0 ms and is due at 1000 ms, the second at 500 ms and due at 1500 ms.
    // Both are pending together for half a second, so a single shared slot for the stopped
    // operation would lose the first one.
    startFirmwareUpdate();
    controller->stop();
    scheduler->runFor(500ms);
    controller->getTargetVersionListWithData(with(credentials(), "listType", Value(0)));
    settle();
    controller->stop();
    scheduler->runFor(2s);
    ASSERT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls[0].callback, "remoteFirmware");
    EXPECT_EQ(delegate->calls[1].callback, "targetVersionList");
    EXPECT_EQ(delegate->calls[1].list, platform::Array{});
    for (const auto& call : delegate->calls) EXPECT_EQ(call.result, 6u);
}

// Stop sends NotifyTMS "aborted" only when the service gave the operation a token.
TEST_F(OTAControllerTest, Stop_WithOrWithoutToken_AbortedOnlyWithToken) {
    startFirmwareUpdate();
    controller->stop();
    scheduler->runFor(1s);
    EXPECT_EQ(requestsTo("NotifyTMS"), 0u);

    // The first operation has ended, so this start is accepted. It differs from the first half
    // only by the stored token, which makes the token the cause of the NotifyTMS call.
    startFirmwareUpdate();
    storeFirmwareToken("T-77");
    controller->stop();
    scheduler->runFor(1s);
    ASSERT_EQ(requestsTo("NotifyTMS"), 1u);
    const auto body = *http->requests().at(0).body;
    const std::string text(body.begin(), body.end());
    // The quotes are part of the search, so the text must be a complete JSON string and not a
    // piece of a longer one.
    EXPECT_NE(text.find("\"aborted\""), std::string::npos);
    EXPECT_NE(text.find("\"T-77\""), std::string::npos);
}

// The immediate stop of a failed link: record emptied, Idle, no web call, and the running operation ends once
// with 3; later replies find nothing, and while idle it reports nothing.
TEST_F(OTAControllerTest, InstantStopOtaAction_Running_EndsOnceWithoutWebCall) {
    controller->instantStopOtaAction();
    scheduler->runFor(2s);
    EXPECT_TRUE(delegate->calls.empty());

    startFirmwareUpdate();
    // With a token, an ordinary stop would send "aborted". Storing one here makes the empty
    // request list below prove that the immediate stop makes no web call of its own.
    storeFirmwareToken("T-1");
    controller->instantStopOtaAction();
    // A reader reply that comes after the stop. The record is empty by then, so it must neither
    // carry the operation on nor report again; the second immediate stop must be silent for the
    // same reason.
    controller->receiveOTAResponse(Dictionary{{"deviceInfoDict", Value(Dictionary{})}});
    controller->instantStopOtaAction();
    // Longer than the 10 s limit of the device-information step and the 92 s of a web step, so a
    // timer left armed would show up as a second callback.
    scheduler->runFor(100s);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].callback, "remoteFirmware");
    EXPECT_EQ(delegate->calls[0].result, trovix::ZAZezovaOTAResult_DeviceCommError);
    EXPECT_EQ(delegate->calls[0].message, "Device communication failed, OTA process has been stopped.");
    EXPECT_TRUE(http->requests().empty());
    EXPECT_TRUE(controller->completeActionDataDict().empty());
    EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
    // Resuming with nothing to resume must not bring the stopped operation back.
    controller->pause();
    controller->resume();
    EXPECT_FALSE(controller->isRunningOTA());
}

// Progress by action code: G for the updates, K over G for the key injection, the block scales, nothing elsewhere.
TEST_F(OTAControllerTest, UpdateOtaProgress_ActionCodes_ReportsTableValue) {
    const std::string_view fw = ota::kOtaOperation_UpdateFirmware_UserSelected;
    const std::string_view key = ota::kOtaOperation_KeyInjection_UserSelected;
    const std::string_view st = ota::kOtaOperation_UpdateFirmware_ZR0_ST;
    // A step and what it reports. The block figures count while a step is under way and are zero
    // once it is completed; an empty optional means that no progress call may be made.
    struct Case {
        std::string_view operation, current, step;
        bool completed;
        int block, blocks;
        std::optional<float> reported;
    };
    // Sending firmware fills the range from 20 to 97: block 1 of 100 gives 20 + 77 × 1/100 =
    // 20.77, block 100 gives 97, and completing the step gives 98. An ST update followed by its
    // settings shares one bar: signing the firmware ends the first part at 62.5, the settings go
    // on from 63.5, and their signing ends at 100.
    const Case cases[] = {
        {fw, {}, "OtaAction_WebService_Login:", true, 0, 0, 1.2f},
        {fw, {}, "OtaAction_FirmwareCmd_EraseMemory:", true, 0, 0, 20.0f},
        {fw, {}, "OtaAction_FirmwareCmd_SendEncFirmware:", false, 1, 100, 20.77f},
        {fw, {}, "OtaAction_FirmwareCmd_SendEncFirmware:", false, 100, 100, 97.0f},
        {fw, {}, "OtaAction_FirmwareCmd_SendEncFirmware:", true, 0, 0, 98.0f},
        {fw, {}, "OtaAction_FirmwareCmd_KeyInjection_GetTSK:", true, 0, 0, std::nullopt},
        {fw, {}, "OtaAction_Unknown:", true, 0, 0, std::nullopt},
        {key, {}, "OtaAction_FirmwareCmd_KeyInjection_GetTSK:", true, 0, 0, 30.0f},
        {key, {}, "OtaAction_WebService_Login:", true, 0, 0, 1.2f},
        {key, {}, "OtaAction_FirmwareCmd_ChangeToNormalMode_Completed", true, 0, 0, 100.0f},
        {st, st, "OtaAction_FirmwareCmd_SendEncFirmware:", false, 50, 100, 39.5f},
        {st, st, "OtaAction_FirmwareCmd_SignFirmware:", true, 0, 0, 62.5f},
        {st, st, "OtaAction_FirmwareCmd_GetCACert:", true, 0, 0, 5.0f},
        {st, ota::kOtaOperation_UpdateSetting_ZR0, "OtaAction_FirmwareCmd_SetTPEK:", true, 0, 0, 63.5f},
        {st, ota::kOtaOperation_UpdateSetting_ZR0, "OtaAction_FirmwareCmd_SendEncFirmware:", false, 50, 100, 81.0f},
        {st, ota::kOtaOperation_UpdateSetting_ZR0, "OtaAction_FirmwareCmd_SignFirmware:", true, 0, 0, 100.0f},
        {ota::kMainOperation_SetTargetVersion_Single, {}, "OtaAction_WebService_Login:", true, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::string(c.step));
        // Removes the previous case's current code, which recordStep would leave in place when a
        // case has none. Without this, a case after the ST ones could be measured on their scale.
        controller->clearAllTempDataAndResetState("test");
        delegate->progress.clear();
        recordStep(c.operation, c.step, c.current);
        controller->updateOtaProgress(c.completed, c.block, c.blocks);
        settle();
        if (!c.reported) {
            EXPECT_TRUE(delegate->progress.empty());
            continue;
        }
        // Exactly one value per update. The comparison after it allows for rounding, since the
        // block values are calculated in floating point.
        ASSERT_EQ(delegate->progress.size(), 1u);
        EXPECT_FLOAT_EQ(delegate->progress[0], *c.reported);
    }
}

// The values the action timer is armed with, by step and operation.
TEST_F(OTAControllerTest, ActionTimer_ByStep_ArmedWithTableValue) {
    const std::string_view fw = ota::kOtaOperation_UpdateFirmware_UserSelected;
    const std::string_view target = ota::kMainOperation_GetTargetVersion_Multiple;
    struct Case {
        std::string_view operation, step;
        std::function<void(ZAZezovaOTAController&)> arm;
        double timeout;
    };
    // A limit passed by the caller, such as 490, is used for a firmware update but not for a
    // target-version operation, whose reader steps stay at 10 s. The web limit is 92 s for both
    // and 180 s for fetching the firmware. A local update arms nothing for a web step, which reads
    // as -1.
    const Case cases[] = {
        {fw, "OtaAction_WebService_Login:", [](ZAZezovaOTAController& c) { c.startActionTimer_WS(); }, 92},
        {fw, "OtaAction_WebService_GetEncFirmware:", [](ZAZezovaOTAController& c) { c.startActionTimer_WS(); }, 180},
        {fw, "OtaAction_FirmwareCmd_EraseMemory:", [](ZAZezovaOTAController& c) { c.startActionTimer_FwCmd("x"); }, 72},
        {fw, "OtaAction_FirmwareCmd_SignFirmware:",
         [](ZAZezovaOTAController& c) { c.startActionTimer_FwCmd("x", 490); }, 490},
        {target, "OtaAction_FirmwareCmd_GetCACert:", [](ZAZezovaOTAController& c) { c.startActionTimer_FwCmd("x"); }, 10},
        {target, "OtaAction_FirmwareCmd_SignFirmware:",
         [](ZAZezovaOTAController& c) { c.startActionTimer_FwCmd("x", 490); }, 10},
        {target, "OtaAction_WebService_Login:", [](ZAZezovaOTAController& c) { c.startActionTimer_WS(); }, 92},
        {ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected, "OtaAction_WebService_Login:",
         [](ZAZezovaOTAController& c) { c.startActionTimer_WS(); }, -1},
    };
    auto& timer = trovix::derovOTA_Timer::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::string(c.step));
        // The last case expects -1 right after one that armed 92 s, so this clearing has to disarm
        // the shared timer as well as empty the record.
        controller->clearAllTempDataAndResetState("test");
        recordStep(c.operation, c.step);
        c.arm(*controller);
        EXPECT_EQ(timer.getCurrentTimeout(), c.timeout);
    }
    // The device-information step of any operation: 10 s.
    controller->clearAllTempDataAndResetState("test");
    // Here the timer is armed by the start itself and not by the test, so this checks the value
    // used in a real run.
    startFirmwareUpdate();
    EXPECT_EQ(timer.getCurrentTimeout(), 10);
}

// A web step without answer at progress 6 ends after 92 s with 4 and the timeout and progress in its text.
TEST_F(OTAControllerTest, HandleTimeout_SilentWebStep_ServerCommErrorWithFigures) {
    startFirmwareUpdate();
    // Moves the operation on to a web step by hand. The step and the progress are set before the
    // timer is armed, as the expiry text is made from the figures in force: 92 and 6.00.
    controller->updateCurrentOtaActionCode("OtaAction_WebService_AuthenticateTerminal:");
    controller->triggerOnReturnOTAProgress(6);
    controller->startActionTimer_WS();
    // Also passes the 10 s limit armed when the operation started. Silence here shows that arming
    // the web step replaced it.
    scheduler->runFor(91s);
    EXPECT_TRUE(delegate->calls.empty());
    scheduler->runFor(1s);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].callback, "remoteFirmware");
    EXPECT_EQ(delegate->calls[0].result, 4u);
    EXPECT_EQ(delegate->calls[0].message, "Cannot connect to server (92-6.00)");
    EXPECT_TRUE(controller->completeActionDataDict().empty());
}

// A web step to a service URL that is not https: nothing leaves, and the operation ends as a connection failure.
TEST_F(OTAControllerTest, OnReturnConnectionError_PlainHttpURL_EndsWithServerCommError) {
    // The real client takes the place of the fake, because refusing a URL that is not https is its
    // own work. The expected message is therefore the text of its unsupported-URL error, passed on
    // unchanged.
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>());
    controller->setOTAServerURLWithResult(std::string("http://tms.example/ws"));
    startFirmwareUpdate();
    // Makes the running step a web step before the call is made, so the failure comes back to an
    // operation that is waiting for the service.
    controller->updateCurrentOtaActionCode("OtaAction_WebService_Login:");
    trovix::derovOTA_WebserviceController::sharedInstance().startJsonWs("Login", credentials());
    settle();
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].callback, "remoteFirmware");
    EXPECT_EQ(delegate->calls[0].result, 4u);
    EXPECT_EQ(delegate->calls[0].message,
              platform::HttpError::withCode(platform::HttpError::kUnsupportedURL).description);
    EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
}

// A timeout whose step has ended, or whose arming was replaced meanwhile, does nothing.
TEST_F(OTAControllerTest, HandleTimeout_AfterEndOrRearm_Ignored) {
    startFirmwareUpdate();
    // Replaces the arming made when the operation started, so that the controller now waits on a
    // newer one.
    controller->startActionTimer_FwCmd("OtaAction_FirmwareCmd_GetCACert:");
    // Stands for an arming that is no longer current. The handler has to compare it with the
    // present one and leave the running step alone, or a late expiry would end a step that still
    // has time left.
    const Value staleArming(std::uint64_t{0});
    controller->handleTimeout_FwCmd(staleArming);
    settle();
    EXPECT_TRUE(delegate->calls.empty());
    // Ends the operation with success and then empties its record. The 100 s that follow would let
    // an arming left over from the step report a timeout on top of the success.
    controller->triggerOnReturnOtaCompleted(0, "", std::string(ota::kOtaOperation_UpdateFirmware_UserSelected));
    controller->clearAllTempDataAndResetState("test");
    scheduler->runFor(100s);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, 0u);
}

// The failure exit: NotifyTMS "failed_" for 3 and 5 (with a token), clean-up for every result but 8, then the callback.
TEST_F(OTAControllerTest, TriggerOnError_ByResult_NotifiesAndClears) {
    struct Case {
        unsigned result;
        bool notifies;
        bool clears;
    };
    // Result 8 refuses a second request while another one runs, so it must leave the running
    // operation's record and state in place. The other results end the operation and clear it.
    for (const Case c : {Case{3, true, true}, Case{5, true, true}, Case{4, false, true}, Case{1, false, true},
                         Case{8, false, false}}) {
        SCOPED_TRACE(c.result);
        controller->clearAllTempDataAndResetState("test");
        delegate->calls.clear();
        startFirmwareUpdate();
        // A token is stored in each case, so the absence of NotifyTMS for 4, 1 and 8 comes from
        // the result and not from a missing token.
        storeFirmwareToken("T-9");
        // The text serves twice: unchanged as the callback's message, and behind the prefix
        // "failed_" in the service notification.
        controller->triggerOnError(c.result, "Reader said no");
        settle();
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].callback, "remoteFirmware");
        EXPECT_EQ(delegate->calls[0].result, c.result);
        EXPECT_EQ(delegate->calls[0].message, "Reader said no");
        EXPECT_EQ(requestsTo("NotifyTMS"), c.notifies ? 1u : 0u);
        if (c.notifies) {
            const auto body = *http->requests().at(0).body;
            EXPECT_NE(std::string(body.begin(), body.end()).find("\"failed_Reader said no\""), std::string::npos);
        }
        EXPECT_EQ(controller->completeActionDataDict().empty(), c.clears);
        EXPECT_EQ(controller->getZAZezovaOTAState(),
                  c.clears ? trovix::ZAZezovaOTAState_Idle : trovix::ZAZezovaOTAState_Busy);
    }
}

// The completion callback of every operation code; none for an unknown or empty code.
TEST_F(OTAControllerTest, TriggerOnReturnOtaCompleted_ByOperationCode_ItsCallback) {
    // Several codes share a callback, because the follow-up codes of an update report as the
    // update the caller asked for. A null name marks a code for which no callback may come.
    const std::pair<std::string_view, const char*> cases[] = {
        {ota::kOtaOperation_KeyInjection_UserSelected, "key"},
        {ota::kOtaOperation_UpdateFirmware_UserSelected, "remoteFirmware"},
        {ota::kOtaOperation_UpdateFirmware_ZR0_K21, "remoteFirmware"},
        {ota::kOtaOperation_UpdateFirmware_ZR0_ST, "remoteFirmware"},
        {ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected, "localFirmware"},
        {ota::kOtaOperation_UpdateSetting_UserSelected, "remoteConfig"},
        {ota::kOtaOperation_UpdateSetting_ZR0, "remoteConfig"},
        {ota::kOtaOperation_UpdateTlvConfig, "remoteConfig"},
        {ota::kOtaOperation_UpdateSetting_UpdateByHex_UserSelected, "localConfig"},
        {ota::kMainOperation_GetTargetVersion_Single, "targetVersion"},
        {ota::kMainOperation_SetTargetVersion_Single, "setTargetVersion"},
        {ota::kMainOperation_GetTargetVersion_Multiple, "targetVersionList"},
        {"", nullptr},
        {"kOtaOperation_Unknown", nullptr},
    };
    for (const auto& [code, callback] : cases) {
        SCOPED_TRACE(std::string(code));
        delegate->calls.clear();
        // No operation is running here, so the callback is chosen from the code passed in and not
        // from the record. That is what lets an ending be reported after the record has been
        // emptied.
        controller->triggerOnReturnOtaCompleted(5, "m", std::string(code));
        settle();
        if (!callback) {
            EXPECT_TRUE(delegate->calls.empty());
            continue;
        }
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].callback, callback);
        EXPECT_EQ(delegate->calls[0].result, 5u);
        EXPECT_EQ(delegate->calls[0].message, "m");
    }
    // A successful coprocessor update restarts the reader by dropping its link.
    controller->triggerOnReturnOtaCompleted(0, "", std::string(ota::kOtaOperation_UpdateFirmware_ZR0_K21));
    // The count covers the whole test. The same code went through the loop with result 5, so a
    // total of 1 also shows that a failed update does not drop the link.
    EXPECT_EQ(facade->disconnects, 1);
}

// With the debug switch on, no secret of any request reaches a log line.
TEST_F(OTAControllerTest, DebugLog_RequestsWithSecrets_NoSecretLogged) {
    auto lines = std::make_shared<platform::CapturingLogDestination>();
    // Verbose lets the lowest level through as well, so a secret written at any level would be
    // caught.
    platform::Log::addDestination(lines, platform::LogLevel::Verbose);
    controller->setDebugLogEnabled(true);
    // Puts a secret into the query of the URL, since logging the URL as a whole would reveal it
    // just as logging the request data would.
    controller->setOTAServerURLWithResult(std::string(kServiceURL) + "?appSecret=app-secret-71");
    controller->startRemoteFirmwareUpdateWithData(with(credentials(), "otaToken", Value("ota-token-55")));
    settle();
    storeFirmwareToken("T-secret-token");
    // Ends the remote update, so that the local one below is accepted and its key passes through
    // the logging of an accepted request. Stopping with a token also makes the service
    // notification part of the check.
    controller->stop();
    scheduler->runFor(1s);
    controller->startLocalFirmwareUpdateWithData(
        Dictionary{{"dekBDK", Value("dek-bdk-44")}, {"encHex", Value(":00000001FF")}});
    controller->triggerOnError(5, "failed");
    settle();
    // Taken out before the assertions, so that a failing one cannot leave the destination attached
    // for later tests.
    platform::Log::removeDestination(lines);
    // With no lines at all the loop below would pass without having checked anything.
    ASSERT_FALSE(lines->lines().empty());
    bool sawRequestLine = false;
    for (const std::string& line : lines->lines()) {
        SCOPED_TRACE(line);
        for (const char* secret : {"vendor-secret-93", "app-secret-71", "ota-token-55", "dek-bdk-44", "T-secret-token"})
            EXPECT_EQ(line.find(secret), std::string::npos);
        // Looks for the line that prints the request's input. Its presence shows that the input
        // was logged with the secrets left out, and not that the logging was merely silent.
        if (line.find("startRemoteFirmwareUpdateWithData: - data:") != std::string::npos) sawRequestLine = true;
    }
    EXPECT_TRUE(sawRequestLine);
}

// A stale expiry check (from an arming replaced without disarming) acts only once the current arming has run out.
TEST(derovOTA_Timer, ExpiryCheck_StaleArming_ActsOnlyWhenCurrentRunsOut) {
    // This test stands outside the fixture, so it installs its own virtual scheduler before the
    // timer is first armed.
    auto scheduler = platform::VirtualScheduler::install();
    // Records the name of each operation the timer runs, so both a wrong name and a second run
    // would show.
    struct Target : trovix::derovOTA_TimerTarget {
        std::vector<std::string> ran;
        bool performTimerOperation(std::string_view name) override {
            ran.emplace_back(name);
            return true;
        }
    };
    auto target = std::make_shared<Target>();
    auto& timer = trovix::derovOTA_Timer::sharedInstance();
    timer.startTimeoutTimer(target, 10, 0, std::nullopt, std::string("handleTimeout_FwCmd"));
    scheduler->runFor(5s);
    // Armed again at 5 s without a disarm, so the check of the first arming is still queued for 10
    // s while the new limit runs out at 15 s.
    timer.startTimeoutTimer(target, 10, 0, std::nullopt, std::string("handleTimeout_FwCmd"));
    scheduler->runFor(5s);  // the first arming's check: the current one has 5 s left
    EXPECT_TRUE(target->ran.empty());
    EXPECT_EQ(timer.getCurrentTimeout(), 10);
    // Reaches 15 s. The operation runs once although two checks were queued, and the limit falls
    // back to -1, the value for a timer that is not armed.
    scheduler->runFor(5s);
    EXPECT_EQ(target->ran, std::vector<std::string>{"handleTimeout_FwCmd"});
    EXPECT_EQ(timer.getCurrentTimeout(), -1);
    // Disarmed before it runs out: nothing.
    timer.startTimeoutTimer(target, 1, 0, std::nullopt, std::string("handleTimeout_WS"));
    // The check for 1 s is already queued at this point. It has to find the timer disarmed and do
    // nothing, so the list keeps the single entry from before.
    timer.stopTimeoutTimer();
    scheduler->runFor(5s);
    EXPECT_EQ(target->ran.size(), 1u);
}

}  // namespace
