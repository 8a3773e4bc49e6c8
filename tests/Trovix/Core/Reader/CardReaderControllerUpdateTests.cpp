// The card-reader controller's reader update operations against a scripted
// update controller bound to the real facade: the once-only set-up, the
// data record of each request, the outcomes reaching the host handlers, the
// refusals, the debug switch, and one target-version request whose device
// information comes from the simulated Bluetooth LE reader.
#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerProvider.h"
#include "Simulators/SimulatedDeviceInformation.h"
#include "Trovix/Core/Events/DEROVDeviceOTAEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVOTACredential.h"
#include "Trovix/Core/Reader/ScriptedUpdateController.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using trovix::TVXCardReaderController;
using trovix::TVXDEROVOTACredential;
using trovix::ZAZezovaOTAControllerProvider;
using updatetest::ScriptedUpdateController;
using Error = TVXCardReaderController::Error;

constexpr const char* kURL = "https://tms.example/api";

TVXDEROVOTACredential credential(std::optional<std::string> url = kURL) {
    TVXDEROVOTACredential c;
    c.setOtaServerURL(std::move(url));
    c.setVendorID("V-1");
    c.setVendorSecret("vendor-secret-93");
    c.setAppID("A-1");
    c.setAppSecret("app-secret-71");
    return c;
}

// The record the credential gives.
Dictionary credentialRecord() {
    return Dictionary{{"vendorID", "V-1"}, {"vendorSecret", "vendor-secret-93"}, {"appID", "A-1"},
                      {"appSecret", "app-secret-71"}};
}

// A firmware update handler call.
struct Step {
    bool finished;
    Error error;
    float progress;
};

class CardReaderUpdateTest : public facadetest::LinkedFacadeFixture {
protected:
    void SetUp() override {
        LinkedFacadeFixture::SetUp();
        previousSource = ZAZezovaOTAControllerProvider::setSource(ZAZezovaOTAControllerProvider::sourceOf(update));
        readerController = TVXCardReaderController::sharedController();
        // The controller's first access bound the update controller installed then, which in this process
        // may have been an earlier test's: this one is bound again, on the same bus.
        const auto bus = readerController->otaEventDispatch();
        readerController->initialiseOTAController();
        ASSERT_EQ(readerController->otaEventDispatch(), bus);
        ASSERT_EQ(update->delegate.lock(), bus);
    }
    void TearDown() override {
        facade->setOTAController(nullptr);
        ZAZezovaOTAControllerProvider::setSource(previousSource);
        LinkedFacadeFixture::TearDown();
        readerController->resetForTesting();
    }

    trovix::TVXTargetVersionHandler targetHandler() {
        return [this](const std::optional<Dictionary>& data, const Error& error) {
            targetCalls.emplace_back(data, error);
            onMain.push_back(scheduler->mainQueue().isCurrent());
        };
    }
    trovix::TVXFirmwareUpdateHandler firmwareHandler() {
        return [this](bool finished, const Error& error, float progress) {
            steps.push_back({finished, error, progress});
        };
    }
    static void expectError(const Error& e, const std::string& source, const std::optional<std::string>& message) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->source(), Value(source));
        EXPECT_EQ(e->message(), message);
        EXPECT_EQ(e->detail(), message);
        EXPECT_EQ(e->code(), 0);
        EXPECT_EQ(e->domain(), std::nullopt);
    }
    bool busEmpty() const { return readerController->otaEventDispatch()->getSubscribers().empty(); }

    std::shared_ptr<ScriptedUpdateController> update = std::make_shared<ScriptedUpdateController>();
    ZAZezovaOTAControllerProvider::Source previousSource;
    std::shared_ptr<TVXCardReaderController> readerController;
    std::vector<std::pair<std::optional<Dictionary>, Error>> targetCalls;
    std::vector<bool> onMain;
    std::vector<Step> steps;
};

// Each operation's record for the update controller, and the service URL set first by the three that take a
// credential.
TEST_F(CardReaderUpdateTest, Requests_EachOperation_RecordAndServerURL) {
    const Dictionary base{
        {"vendorID", "V-1"}, {"vendorSecret", "vendor-secret-93"}, {"appID", "A-1"}, {"appSecret", "app-secret-71"}};
    const auto with = [&](Dictionary extra) {
        Dictionary d = base;
        for (const auto& [k, v] : extra) d.set(k, v);
        return d;
    };
    struct Case {
        std::string name;
        std::function<void()> run;
        std::string operation;
        Dictionary record;
        bool setsURL;
        std::function<void()> answer;  // ends the request: one is open at a time
    };
    const auto failTarget = [&] { update->answerTargetVersion(trovix::ZAZezovaOTAResult_Failed, std::nullopt); };
    const auto failList = [&] { update->answerTargetVersionList(trovix::ZAZezovaOTAResult_Failed, std::nullopt, "x"); };
    const auto failSet = [&] { update->answerSetTargetVersion(trovix::ZAZezovaOTAResult_Failed, "x"); };
    const auto failUpdate = [&] { update->answerFirmwareUpdate(trovix::ZAZezovaOTAResult_Failed, "x"); };
    const std::vector<Case> cases = {
        {"target version", [&] { readerController->getTargetVersionWithData(credential(), targetHandler()); },
         "getTargetVersionWithData:", base, true, failTarget},
        {"list", [&] { readerController->getTargetVersionListWithData(credential(), [](const auto&, const auto&) {}); },
         "getTargetVersionListWithData:", with({{"listType", 0u}}), true, failList},
        {"to version",
         [&] { readerController->updateFirmwareToTargetVersion("1.2.3", credential(), firmwareHandler()); },
         "setTargetVersionWithData:", with({{"firmwareVersion", "1.2.3"}, {"listType", 0u}}), true, failSet},
        {"start", [&] { readerController->startFirmwareUpdate(base, firmwareHandler()); },
         "startRemoteFirmwareUpdateWithData:", with({{"forceUpdate", 1}, {"firmwareType", 0u}}), false,
         failUpdate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update->requests.clear();
        update->urlCalls.clear();
        c.run();
        ASSERT_EQ(update->operations(), std::vector<std::string>{c.operation});
        EXPECT_EQ(update->requests[0].data, c.record);
        EXPECT_EQ(update->urlCalls, c.setsURL ? std::vector<std::optional<std::string>>{kURL}
                                              : std::vector<std::optional<std::string>>{});
        c.answer();
        scheduler->runUntilIdle();
    }
    // The number kinds themselves: signed 1, unsigned 0.
    const Dictionary& started = update->requests[0].data;
    ASSERT_NE(started.get("forceUpdate")->ifSigned(), nullptr);
    EXPECT_EQ(*started.get("forceUpdate")->ifSigned(), 1);
    ASSERT_NE(started.get("firmwareType")->ifUnsigned(), nullptr);
}

// A service address without scheme or host is none: the update controller keeps the one it had.
TEST_F(CardReaderUpdateTest, ServerURL_NotSchemeAndHost_NoneAndPreviousKept) {
    readerController->getTargetVersionWithData(credential(), targetHandler());
    const std::vector<std::optional<std::string>> bad = {
        "tms.example/api", "", std::nullopt, "https://", "https:///api", "https://tms example/api", "1http://h"};
    for (const auto& url : bad) {
        SCOPED_TRACE(url.value_or("(missing)"));
        update->urlCalls.clear();
        update->answerTargetVersion(trovix::ZAZezovaOTAResult_Failed, std::nullopt);
        scheduler->runUntilIdle();
        readerController->getTargetVersionWithData(credential(url), targetHandler());
        EXPECT_EQ(update->urlCalls, std::vector<std::optional<std::string>>{std::nullopt});
        EXPECT_EQ(update->serverURL, std::optional<std::string>(kURL));
    }
}

// Target version: 0 gives the data; a failure the error with the data's "errorMessage" (or none); each
// handler once, on the main queue, and the listener gone from the bus.
TEST_F(CardReaderUpdateTest, TargetVersion_Answers_DataOrErrorOnceAndListenerGone) {
    struct Case {
        unsigned result;
        std::optional<Dictionary> data;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {0, Dictionary{{"targetFirmwareVersion", "1.2.3"}}, std::nullopt},
        {5, Dictionary{{"errorMessage", "Invalid vendor"}}, "Invalid vendor"},
        {5, Dictionary{{"reason", "x"}}, std::nullopt},
        {4, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        targetCalls.clear();
        onMain.clear();
        readerController->getTargetVersionWithData(credential(), targetHandler());
        update->answerTargetVersion(static_cast<trovix::ZAZezovaOTAResult>(c.result), c.data);
        update->answerTargetVersion(trovix::ZAZezovaOTAResult_Success, Dictionary{{"late", true}});
        scheduler->runUntilIdle();
        ASSERT_EQ(targetCalls.size(), 1u);
        EXPECT_EQ(onMain, std::vector<bool>{true});
        EXPECT_TRUE(busEmpty());
        if (c.result == 0) {
            EXPECT_EQ(targetCalls[0].first, c.data);
            EXPECT_FALSE(targetCalls[0].second);
        } else {
            EXPECT_EQ(targetCalls[0].first, std::nullopt);
            expectError(targetCalls[0].second, "Get Target Version", c.message);
        }
    }
}

// The list: 0 gives the list; a failure the error with the response message.
TEST_F(CardReaderUpdateTest, TargetVersionList_Answers_ListOrError) {
    std::vector<std::pair<std::optional<Array>, Error>> calls;
    const auto handler = [&](const std::optional<Array>& l, const Error& e) { calls.emplace_back(l, e); };
    readerController->getTargetVersionListWithData(credential(), handler);
    update->answerTargetVersionList(trovix::ZAZezovaOTAResult_Success, Array{Value("1.2.3"), Value("1.3.0")}, "OK");
    scheduler->runUntilIdle();
    readerController->getTargetVersionListWithData(credential(), handler);
    update->answerTargetVersionList(trovix::ZAZezovaOTAResult_ServerCommError, std::nullopt, "Server busy");
    scheduler->runUntilIdle();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, (Array{Value("1.2.3"), Value("1.3.0")}));
    EXPECT_FALSE(calls[0].second);
    EXPECT_EQ(calls[1].first, std::nullopt);
    expectError(calls[1].second, "Get Target Version List", "Server busy");
    EXPECT_TRUE(busEmpty());
}

// Set target, then the update: progress calls carry the bus's value, then exactly one (YES, none, 100).
TEST_F(CardReaderUpdateTest, UpdateFirmwareToTargetVersion_SetThenUpdate_ProgressThenOneFinish) {
    readerController->updateFirmwareToTargetVersion("1.2.3", credential(), firmwareHandler());
    update->answerSetTargetVersion(trovix::ZAZezovaOTAResult_Success, "OK");
    scheduler->runUntilIdle();
    ASSERT_EQ(update->operations(),
              (std::vector<std::string>{"setTargetVersionWithData:", "startRemoteFirmwareUpdateWithData:"}));
    EXPECT_EQ(update->requests[1].data.text("firmwareVersion").valueOr(""), "1.2.3");
    update->progress(12.5f);
    update->progress(80.0f);
    update->answerFirmwareUpdate(trovix::ZAZezovaOTAResult_Success, std::nullopt);
    update->answerFirmwareUpdate(trovix::ZAZezovaOTAResult_Success, std::nullopt);
    update->progress(99.0f);
    scheduler->runUntilIdle();
    ASSERT_EQ(steps.size(), 3u);
    const std::vector<std::pair<bool, float>> expected = {{false, 12.5f}, {false, 80.0f}, {true, 100.0f}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].finished, expected[i].first);
        EXPECT_EQ(steps[i].progress, expected[i].second);
        EXPECT_FALSE(steps[i].error);
    }
    EXPECT_TRUE(busEmpty());
}

// A failed update: (NO, "Firmware Update" with the message, 0). A failed set (7, no update needed): the same
// once, and no update request.
TEST_F(CardReaderUpdateTest, FirmwareUpdate_Failures_OneErrorAndNoUpdateAfterFailedSet) {
    readerController->startFirmwareUpdate(credentialRecord(), firmwareHandler());
    update->answerFirmwareUpdate(trovix::ZAZezovaOTAResult_DeviceCommError, "Reader not answering");
    scheduler->runUntilIdle();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(steps[0].finished);
    EXPECT_EQ(steps[0].progress, 0.0f);
    expectError(steps[0].error, "Firmware Update", "Reader not answering");

    steps.clear();
    update->requests.clear();
    readerController->updateFirmwareToTargetVersion("1.2.3", credential(), firmwareHandler());
    update->answerSetTargetVersion(trovix::ZAZezovaOTAResult_NoUpdateRequired, "No update required");
    scheduler->runUntilIdle();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(steps[0].finished);
    EXPECT_EQ(steps[0].progress, 0.0f);
    expectError(steps[0].error, "Firmware Update", "No update required");
    EXPECT_EQ(update->operations(), std::vector<std::string>{"setTargetVersionWithData:"});
    EXPECT_TRUE(busEmpty());
}

// Two target-version requests one after the other: each handler once, with its own answer. A second request
// while one is open ends at once with the update controller's busy text and never reaches it, so the open one
// keeps its own answer; a new request from inside a handler is not refused.
TEST_F(CardReaderUpdateTest, TargetVersion_TwoRequests_SequentialOwnAnswersConcurrentRefused) {
    std::vector<std::string> heard;
    const auto tagged = [&](const std::string& tag) {
        return [&heard, tag](const std::optional<Dictionary>& d, const Error&) {
            heard.push_back(tag + ":" + (d ? d->text("v").valueOr("?") : "error"));
        };
    };
    readerController->getTargetVersionWithData(credential(), tagged("first"));
    update->answerTargetVersion(trovix::ZAZezovaOTAResult_Success, Dictionary{{"v", "1"}});
    scheduler->runUntilIdle();
    readerController->getTargetVersionWithData(credential(), tagged("second"));
    update->answerTargetVersion(trovix::ZAZezovaOTAResult_Success, Dictionary{{"v", "2"}});
    scheduler->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"first:1", "second:2"}));

    heard.clear();
    const auto before = update->operations().size();
    readerController->getTargetVersionWithData(credential(), tagged("a"));
    Error refusal;
    readerController->getTargetVersionWithData(credential(), [&](const std::optional<Dictionary>&, const Error& e) {
        heard.push_back("b:error");
        refusal = e;
    });
    scheduler->runUntilIdle();
    EXPECT_EQ(update->operations().size(), before + 1);
    update->answerTargetVersion(trovix::ZAZezovaOTAResult_Success, Dictionary{{"v", "3"}});
    scheduler->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"b:error", "a:3"}));
    expectError(refusal, "Get Target Version", "Invalid state - ZAZezovaOTAState is not idle.");
    EXPECT_TRUE(busEmpty());

    heard.clear();
    readerController->getTargetVersionWithData(credential(), [&](const std::optional<Dictionary>&, const Error&) {
        heard.push_back("c");
        readerController->getTargetVersionWithData(credential(), tagged("d"));
    });
    update->answerTargetVersion(trovix::ZAZezovaOTAResult_Success, Dictionary{{"v", "4"}});
    scheduler->runUntilIdle();
    update->answerTargetVersion(trovix::ZAZezovaOTAResult_Success, Dictionary{{"v", "5"}});
    scheduler->runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"c", "d:5"}));
    EXPECT_TRUE(busEmpty());
}

// A firmware update asked for while one runs ends at once and reaches nobody else: the running update keeps
// its progress and its one finish.
TEST_F(CardReaderUpdateTest, FirmwareUpdate_SecondWhileRunning_RefusedRunningOneFinishes) {
    readerController->startFirmwareUpdate(credentialRecord(), firmwareHandler());
    std::vector<Step> second;
    readerController->startFirmwareUpdate(credentialRecord(), [&](bool finished, const Error& error, float progress) {
        second.push_back({finished, error, progress});
    });
    scheduler->runUntilIdle();
    EXPECT_EQ(update->operations(), std::vector<std::string>{"startRemoteFirmwareUpdateWithData:"});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].finished);
    expectError(second[0].error, "Firmware Update", "Invalid state - ZAZezovaOTAState is not idle.");
    update->progress(50.0f);
    update->answerFirmwareUpdate(trovix::ZAZezovaOTAResult_Success, std::nullopt);
    scheduler->runUntilIdle();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(steps[1].finished);
    EXPECT_FALSE(steps[1].error);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(busEmpty());
}

// Empty or missing credential texts pass on as they are; the update controller's set-up check answers and
// the handler hears that failure once.
TEST_F(CardReaderUpdateTest, Credential_EmptyOrMissingTexts_PassedOnSetupFailureOnce) {
    TVXDEROVOTACredential c = credential();
    c.setVendorSecret(std::nullopt);
    c.setAppID("");
    readerController->getTargetVersionWithData(c, targetHandler());
    scheduler->runUntilIdle();
    ASSERT_EQ(update->requests.size(), 1u);
    const Dictionary& sent = update->requests[0].data;
    EXPECT_FALSE(sent.contains("vendorSecret"));
    EXPECT_EQ(sent.text("appID").valueOr("?"), "");
    ASSERT_EQ(targetCalls.size(), 1u);
    expectError(targetCalls[0].second, "Get Target Version", "Missing vendorSecret");
    EXPECT_TRUE(busEmpty());
}

// No completion handler: refused, nothing reaches the update controller, one warning naming the operation.
TEST_F(CardReaderUpdateTest, Requests_NoCompletionHandler_RefusedWithOneWarning) {
    struct Case {
        std::string operation;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"getTargetVersionWithData:completionHandler:",
         [&] { readerController->getTargetVersionWithData(credential(), nullptr); }},
        {"getTargetVersionListWithData:completionHandler:",
         [&] { readerController->getTargetVersionListWithData(credential(), nullptr); }},
        {"updateFirmwareToTargetVersion:credentials:completionHandler:",
         [&] { readerController->updateFirmwareToTargetVersion("1.2.3", credential(), nullptr); }},
        {"startFirmwareUpdate:completionHandler:", [&] { readerController->startFirmwareUpdate({}, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        auto lines = std::make_shared<platform::CapturingLogDestination>();
        platform::Log::addDestination(lines, platform::LogLevel::Warning);
        c.run();
        scheduler->runUntilIdle();
        platform::Log::removeDestination(lines);
        EXPECT_TRUE(update->requests.empty());
        EXPECT_TRUE(update->urlCalls.empty());
        EXPECT_TRUE(busEmpty());
        ASSERT_EQ(lines->lines().size(), 1u);
        EXPECT_NE(lines->lines()[0].find(c.operation), std::string::npos);
    }
}

// Without an update controller each request still ends once, with its operation's error, on the main queue.
TEST_F(CardReaderUpdateTest, Requests_NoUpdateController_ErrorOnceLater) {
    ZAZezovaOTAControllerProvider::setSource({});
    readerController->getTargetVersionWithData(credential(), targetHandler());
    readerController->startFirmwareUpdate({}, firmwareHandler());
    EXPECT_TRUE(targetCalls.empty());
    scheduler->runUntilIdle();
    ASSERT_EQ(targetCalls.size(), 1u);
    EXPECT_EQ(onMain, std::vector<bool>{true});
    EXPECT_EQ(targetCalls[0].second->source(), Value("Get Target Version"));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].error->source(), Value("Firmware Update"));
    EXPECT_TRUE(update->requests.empty());
}

// Reader logs on: the update controller's debug switch only; the SDK's log destinations and the facade's
// debug log stay as they were.
TEST_F(CardReaderUpdateTest, EnableReaderLogs_Yes_UpdateControllerDebugOnly) {
    const auto destinations = platform::Log::allDestinations();
    const bool facadeDebug = facade->isDebugLogEnabled();
    readerController->enableReaderLogs(true);
    EXPECT_EQ(update->debugSwitches, std::vector<bool>{true});
    EXPECT_TRUE(readerController->readerLogsEnabled());
    EXPECT_EQ(platform::Log::allDestinations(), destinations);
    EXPECT_EQ(facade->isDebugLogEnabled(), facadeDebug);
}

// With every log on, a whole update run and its failures write neither secret.
TEST_F(CardReaderUpdateTest, Secrets_EveryLogOn_NeverWritten) {
    auto lines = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(lines, platform::LogLevel::All);
    std::vector<std::string> debug;
    trovix::EmvDevice3_MainController::setDebugHook([&](const std::string& l) { debug.push_back(l); });
    facade->setDebugLogEnabled(true);
    readerController->enableReaderLogs(true);
    readerController->getTargetVersionWithData(credential(), targetHandler());
    update->answerTargetVersion(trovix::ZAZezovaOTAResult_Failed, Dictionary{{"errorMessage", "Invalid vendor"}});
    readerController->getTargetVersionListWithData(credential(), [](const auto&, const auto&) {});
    readerController->updateFirmwareToTargetVersion("1.2.3", credential(), firmwareHandler());
    update->answerSetTargetVersion(trovix::ZAZezovaOTAResult_Success, "OK");
    scheduler->runUntilIdle();
    update->answerFirmwareUpdate(trovix::ZAZezovaOTAResult_Failed, "Failed");
    readerController->getTargetVersionWithData(credential(), nullptr);
    scheduler->runUntilIdle();
    trovix::EmvDevice3_MainController::setDebugHook({});
    platform::Log::removeDestination(lines);
    readerController->enableReaderLogs(false);
    EXPECT_FALSE(lines->lines().empty());
    auto all = lines->lines();
    all.insert(all.end(), debug.begin(), debug.end());
    for (const auto& l : all) {
        EXPECT_EQ(l.find("vendor-secret-93"), std::string::npos) << l;
        EXPECT_EQ(l.find("app-secret-71"), std::string::npos) << l;
    }
}

// End to end over Bluetooth LE: the update controller's device-information request reaches the reader as
// 8000, the answer comes back to it whole, and its target version then reaches the host on the main queue.
TEST_F(CardReaderUpdateTest, TargetVersion_ThroughReader_DeviceInfoToUpdateControllerThenHost) {
    update->askReader = true;
    simulators::SimulatedDeviceInformation::script(*reader, simulators::SimulatedDeviceInformation::standardTags());
    readerController->getTargetVersionWithData(credential(), targetHandler());
    scheduler->runFor(2s);
    EXPECT_EQ(taken("8000").size(), 1u);
    ASSERT_EQ(update->responses.size(), 1u);
    const Dictionary& r = update->responses[0];
    EXPECT_TRUE(r.dictionary("deviceInfoDict").isFound());
    EXPECT_TRUE(r.dictionary("deviceInfoDict_RawTLV").isFound());
    EXPECT_EQ(r.boolean("isTlvCommandFormat").valueOr(false), true);
    ASSERT_EQ(targetCalls.size(), 1u);
    EXPECT_EQ(targetCalls[0].first, update->targetVersionAfterReader);
    EXPECT_EQ(onMain, std::vector<bool>{true});
    EXPECT_TRUE(delegate->named(facadetest::Op::onReturnDeviceInfo_).empty());
}

// The first access makes one update bus, sets it as the update controller's delegate and binds the update
// controller to the facade; later accesses do neither again. Checked in a fresh process, where the
// controller has not been made yet.
class CardReaderUpdateSetUpTest : public channeltest::ChannelFixture {};

TEST_F(CardReaderUpdateSetUpTest, SharedController_FirstAccess_BusDelegateAndBindingOnce) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto update = std::make_shared<ScriptedUpdateController>();
            ZAZezovaOTAControllerProvider::setSource(ZAZezovaOTAControllerProvider::sourceOf(update));
            const auto first = TVXCardReaderController::sharedController();
            const auto bus = first->otaEventDispatch();
            const auto again = TVXCardReaderController::sharedController();
            const bool ok = bus && again->otaEventDispatch() == bus && update->delegateSets == 1 &&
                            update->bindCalls == 1 && update->delegate.lock() == bus &&
                            update->boundFacade.lock() == trovix::ZAZezovaController::sharedController() &&
                            std::dynamic_pointer_cast<ScriptedUpdateController>(
                                trovix::ZAZezovaController::sharedController()->getOTAController()) == update;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
