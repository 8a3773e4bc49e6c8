// The card-reader controller's reader update operations end to end: the real
// update controller on the update bus, bound to the driver's facade, whose
// protocol controller carries every reader step over Bluetooth LE to the
// simulated reader, and the loopback terminal-management service answering
// every web step. Virtual time drives the reader side; the service answers
// within each request.
#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/OTAFlowTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerProvider.h"
#include "Trovix/Core/Events/DEROVDeviceOTAEventDispatch.h"
#include "Trovix/Core/Events/TVXDEROVOTACredential.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include <gtest/gtest.h>

namespace {

using otatest::Reply;
using platform::Dictionary;
using platform::Value;
using simulators::SimulatedTerminalManagement;
using simulators::SimulatedUpdateReader;
using trovix::TVXCardReaderController;
using trovix::TVXDEROVOTACredential;
using trovix::ZAZezovaOTAController;
using trovix::ZAZezovaOTAControllerProvider;
using Error = TVXCardReaderController::Error;

// Compared letter for letter with the message and the detail of the error, so a change of wording
// in the update controller has to be made here too.
constexpr const char* kLowBattery =
    "Please connect to power source. Please charge up the device to 50% or above before doing OTA.";

// A firmware update handler call.
struct Step {
    // The three members together tell the kind of call: progress is (false, none, value), success
    // is (true, none, 100) and failure is (false, error, 0).
    bool finished;
    Error error;
    float progress;
};

// Joins process-wide controllers to objects made afresh for each test. A test scripts the service
// replies, starts one operation on the reader controller and calls runToEnd; the handler's calls
// collect in steps and ended, while the service and the simulated reader keep their own record of
// what reached them. Because the controllers outlive a test, SetUp first stops leftover work and
// TearDown unhooks whatever this test installed.
class CardReaderUpdateFlowTest : public facadetest::LinkedFacadeFixture {
protected:
    void SetUp() override {
        LinkedFacadeFixture::SetUp();
        ota = ZAZezovaOTAController::sharedController();
        // The update controller is shared by the whole process, so an operation still open from
        // earlier is stopped, and the work this queues is run off, before anything of this test is
        // bound to it.
        ota->instantStopOtaAction();
        scheduler->runUntilIdle();
        // setSource hands back the source it replaces; TearDown needs it to put the provider back
        // as it was.
        previousSource = ZAZezovaOTAControllerProvider::setSource(ZAZezovaOTAControllerProvider::sourceOf(ota));
        readerController = TVXCardReaderController::sharedController();
        // The reader controller is shared too and TearDown clears the update controller's
        // delegate, so the set-up is run again for each test. The assertion below stops the test
        // early if the bus would not hear the update controller.
        readerController->initialiseOTAController();
        ASSERT_EQ(ota->delegate(), readerController->otaEventDispatch());

        updateReader->attachTo(*reader);
        updateReader->caCertificates = {{platform::Bytes{0xA1}}};
        updateReader->terminalCertificate = {platform::Bytes{0xC1}};
        updateReader->keys.encRkek = platform::Bytes(16, 0x11);
        updateReader->keys.encRkekHash = platform::Bytes(8, 0x22);
        updateReader->keys.encK1 = platform::Bytes(16, 0x33);
        // Above the 50 percent the update asks for, so a test meets the battery refusal only if it
        // sets a lower level itself.
        battery("80");
        // Each 512-byte image block goes in one frame.
        emvtest::tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize",
                                                               1024);

        // A fake network state keeps the outcome independent of the network of the machine running
        // the test.
        reachability->setDefaultFlags({true, false});
        platform::Reachability::setCurrent(reachability);
        // The service has to exist before the client settings are filled in: the client is given
        // this instance's certificate to trust, and the update controller its base URL.
        service = std::make_unique<SimulatedTerminalManagement>();
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = service->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        // For startFirmwareUpdate, which takes a record with the service set already.
        ASSERT_TRUE(ota->setOTAServerURLWithResult(service->baseURL()));
    }
    void TearDown() override {
        // Stopped and drained while the delegate, facade, client and service are still in place,
        // so that whatever the stop sets off still finds them.
        ota->instantStopOtaAction();
        scheduler->runUntilIdle();
        ota->setDelegate(nullptr);
        // Takes the place of the facade bound in SetUp, so the shared update controller is not
        // left bound to this test's one.
        ota->setZAZezovaController(std::make_shared<otatest::RecordingOTAFacade>(otatest::RecordingOTAFacade::Operations{
            trovix::ZAZezovaOTAControllerFacade::Operation::validateZAZezovaController,
            trovix::ZAZezovaOTAControllerFacade::Operation::setOTAController}));
        // Web service controller, timer and command data are singletons as well. A service
        // address, stored reply, running timeout or TLV flag left in them would carry over into
        // the next test.
        auto& ws = trovix::derovOTA_WebserviceController::sharedInstance();
        ws.setObjUrl(std::nullopt);
        ws.clearInputAndResponseData();
        trovix::derovOTA_Timer::sharedInstance().stopTimeoutTimer();
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(false);
        // The client and the fake network state are withdrawn before the service they lead to is
        // destroyed.
        platform::HttpClient::setCurrent(nullptr);
        platform::Reachability::setCurrent(nullptr);
        service.reset();
        facade->setOTAController(nullptr);
        ZAZezovaOTAControllerProvider::setSource(previousSource);
        LinkedFacadeFixture::TearDown();
        readerController->resetForTesting();
    }

    // The reader's device information, on every read: its battery level.
    void battery(const std::string& percent) {
        // The answer below reads this member each time the reader is asked, so a later call needs
        // to change just the text. SetUp's call registers the answer with "80"; battery("10") in a
        // test then returns early, and the next read gives 10.
        batteryLevel = percent;
        if (batteryScripted) return;
        batteryScripted = true;
        reader->always("8000").answerFrom([this](const simulators::SimulatedPayloadReader::Received&) {
            // The level travels as its text characters, not as a number: "80" becomes the bytes 38
            // 30 under the tag.
            const platform::Bytes level(batteryLevel.begin(), batteryLevel.end());
            return std::vector<simulators::SimulatedPayloadReader::Answer>{
                {"0001", 0x00, emvtest::tlv("DF8237", platform::hexFromBytes(level)), 0, std::nullopt, {}}};
        });
    }
    // Takes the address of the service current at the time of the call, so it must be called again
    // after a test replaces the service.
    TVXDEROVOTACredential credential() const {
        TVXDEROVOTACredential c;
        c.setOtaServerURL(service->baseURL());
        c.setVendorID("V-1");
        c.setVendorSecret("vendor-secret-93");
        c.setAppID("A-1");
        c.setAppSecret("app-secret-71");
        return c;
    }
    // Scripts a session in which each of these steps succeeds. Only the token's members differ
    // between tests: a firmware token and version for an update, the version names for a target
    // read, which ends after GetToken and leaves the later replies unused. SetTargetVersion and
    // UpdateFirmware2 are left to the test that needs them.
    void scriptSession(std::map<std::string, std::string> token) {
        service->onMethod("Login", Reply::members({{"LoginToken", "LT-1"}}));
        service->onMethod("CreateNewSession", Reply::members({{"SessionID", "S-1"}}));
        service->onMethod("GetToken", Reply::members(token));
        service->onMethod("AuthenticateTerminal", Reply::members({{"EncK1", "AA"}, {"SignedHashEncK1", "BB"}}));
        service->onMethod("ExchangeRKEK", Reply::members({}));
        service->onMethod("ExchangeK1", Reply::members({{"RKEKKCV", "A1B2C3"}}));
    }
    trovix::TVXFirmwareUpdateHandler firmwareHandler() {
        return [this](bool finished, const Error& error, float progress) {
            steps.push_back({finished, error, progress});
            // Adds one for a success or a failure and nothing for progress. It counts rather than
            // sets a flag, so a request that ends twice shows up as 2.
            ended += finished || error;
        };
    }
    // Runs until a handler ended the request, then a while longer for anything late.
    void runToEnd() {
        // Up to 900 virtual seconds, a quarter of an hour, in steps of one so that the loop stops
        // soon after the end. If no handler ends the request, ended stays 0 and the test's own
        // check fails instead of the run hanging.
        for (int i = 0; i < 900 && ended == 0; ++i) scheduler->runFor(std::chrono::seconds(1));
        scheduler->runFor(std::chrono::seconds(30));
    }
    std::vector<std::string> methods() const { return otatest::methodsOf(*service); }
    std::vector<SimulatedTerminalManagement::Request> requestsOf(const std::string& method) const {
        return otatest::requestsOf(*service, method);
    }
    static void expectError(const Error& e, const std::string& source, const std::string& message) {
        // Guards the dereferences below. A failed assertion leaves this helper only; the calling
        // test goes on with its next check.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->source(), Value(source));
        EXPECT_EQ(e->message(), message);
        EXPECT_EQ(e->detail(), message);
        EXPECT_EQ(e->code(), 0);
        EXPECT_EQ(e->domain(), std::nullopt);
    }
    // A request listens on the bus while it is open, so a subscriber still there after the end
    // means its listener was not removed.
    bool busEmpty() const { return readerController->otaEventDispatch()->getSubscribers().empty(); }

    std::shared_ptr<ZAZezovaOTAController> ota;
    ZAZezovaOTAControllerProvider::Source previousSource;
    std::shared_ptr<TVXCardReaderController> readerController;
    std::shared_ptr<SimulatedUpdateReader> updateReader = std::make_shared<SimulatedUpdateReader>();
    std::shared_ptr<platform::FakeReachability> reachability = std::make_shared<platform::FakeReachability>();
    std::unique_ptr<SimulatedTerminalManagement> service;
    std::string batteryLevel;
    bool batteryScripted = false;
    std::vector<Step> steps;
    int ended = 0;
};

// Set the target, then the whole remote update of a two-block image: every progress value in order through
// the bus, then exactly one (YES, none, 100); the reader unwrapped the keys, checked each block and the
// signature.
TEST_F(CardReaderUpdateFlowTest, UpdateFirmwareToTargetVersion_OverLink_ProgressThenOneSuccess) {
    scriptSession({{"FirmwareToken", "FT-1"}, {"FirmwareVersion", "2.0"}});
    service->onMethod("SetTargetVersion", Reply::members({{"ResponseMessage", "Target set"}}));
    // One object supplies both sides of the check: its members are the service's reply, and its
    // clear bytes are what the reader must hold after decrypting the blocks.
    const otatest::ServiceImage image = otatest::serviceImage(*updateReader, 2, "4");
    service->onMethod("UpdateFirmware2", Reply::members(image.members));

    readerController->updateFirmwareToTargetVersion("2.0", credential(), firmwareHandler());
    runToEnd();

    ASSERT_FALSE(steps.empty());
    // Checked before the list of values so that a failed update prints its own message, not just a
    // mismatch in the number of steps.
    ASSERT_FALSE(steps.back().error) << steps.back().error->message().value_or("");
    std::vector<float> expected{1.0f, 1.1f, 1.2f, 1.8f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20};
    // The blocks share the span from 20 to 97. With two blocks the first gives 20 + 77 * 1 / 2 =
    // 58.5 and the second 20 + 77 * 2 / 2 = 97, after which 98 and 100 follow.
    for (int k = 1; k <= 2; ++k) expected.push_back(static_cast<float>(20.0 + 77.0 * k / 2));
    expected.push_back(98);
    expected.push_back(100);
    // Twenty fixed values, two for the blocks and two closing ones make 24 progress calls; the
    // extra call is the finish. So 100 arrives twice, first as progress and then with finished
    // set.
    ASSERT_EQ(steps.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(steps[i].finished);
        EXPECT_FALSE(steps[i].error);
        EXPECT_EQ(steps[i].progress, expected[i]);
    }
    EXPECT_TRUE(steps.back().finished);
    EXPECT_EQ(steps.back().progress, 100.0f);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(busEmpty());
    EXPECT_EQ(ota->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);

    // Seen from the reader's side: a success reported to the host would not by itself show that
    // the keys fitted or that the image arrived intact.
    EXPECT_TRUE(updateReader->keyCheck().cipherKeyFits);
    EXPECT_TRUE(updateReader->keyCheck().macKeyFits);
    EXPECT_EQ(updateReader->keyCheck().blockMacFailures, 0);
    EXPECT_EQ(updateReader->clearImage(), image.clear);
    EXPECT_EQ(updateReader->steps().back(), "8C86");

    // Setting the target and updating are two separate sessions, each with its own login and quit.
    // The order is compared too, so both notifications must come after the second session has
    // ended.
    EXPECT_EQ(methods(), (std::vector<std::string>{"Login", "CreateNewSession", "SetTargetVersion", "QuitSession",
                                                    "Login", "CreateNewSession", "GetToken", "AuthenticateTerminal",
                                                    "ExchangeRKEK", "ExchangeK1", "UpdateFirmware2", "QuitSession",
                                                    "NotifyTMS", "NotifyTMS"}));
    EXPECT_EQ(requestsOf("SetTargetVersion").at(0).member("FirmwareVersion"), "2.0");
    // The credential holds no such flag; the force setting is added on the way to the service.
    EXPECT_EQ(requestsOf("GetToken").at(0).member("ForceUpdate"), "true");
    EXPECT_EQ(requestsOf("NotifyTMS").at(1).member("OTAStatus"), "completed");
}

// The target version: the service's versions once, with no error, no progress and the reader never in update
// mode; a low battery does not stop the read.
TEST_F(CardReaderUpdateFlowTest, GetTargetVersion_OverLink_ServiceVersionsOnce) {
    battery("10");
    scriptSession({{"FirmwareVersion", "F2"}, {"TerminalSettingVersion", "T2"}});
    std::vector<std::pair<std::optional<Dictionary>, Error>> calls;
    readerController->getTargetVersionWithData(
        credential(), [&](const std::optional<Dictionary>& data, const Error& error) {
            calls.emplace_back(data, error);
            // This handler does its own counting, since runToEnd watches ended and would otherwise
            // run through its full 900 virtual seconds.
            ++ended;
        });
    runToEnd();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].second) << calls[0].second->message().value_or("");
    // The scripted token has no device setting version; the entry is still present, with an empty
    // text.
    EXPECT_EQ(calls[0].first, (Dictionary{{"firmwareVersion", Value("F2")}, {"terminalSettingVersion", Value("T2")},
                                          {"deviceSettingVersion", Value("")}}));
    // No key exchange follows the token: a read of the versions leaves the session straight away.
    EXPECT_EQ(methods(), (std::vector<std::string>{"Login", "CreateNewSession", "GetToken", "QuitSession"}));
    EXPECT_EQ(updateReader->mode(), 0);
    EXPECT_EQ(readerController->otaEventDispatch()->firmwareUpdateProgress(), 0.0f);
    EXPECT_TRUE(busEmpty());
}

// A failing operation ends its handler once with the operation's error: a low battery before the update
// (nothing asked of the service), and a service that never gives a login token (eleven tries).
TEST_F(CardReaderUpdateFlowTest, Failures_OverLink_OneErrorWithSourceAndMessage) {
    struct Case {
        const char* name;
        const char* battery;
        // Chooses between a complete session and a Login reply that carries no token.
        bool loginToken;
        // Chooses the operation: the target version read if true, otherwise the firmware update,
        // which also decides which handler's error is examined.
        bool targetRead;
        const char* source;
        std::string message;
        std::size_t logins;
    };
    const Case cases[] = {
        {"battery low", "49", true, false, "Firmware Update", kLowBattery, 0},
        {"no login token", "80", false, true, "Get Target Version", "Failed to login TMS.", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        ended = 0;
        // A new service per case lets the request counts start from zero. Its certificate and
        // address are its own, so the client and the update controller's URL are set again as
        // well.
        service = std::make_unique<SimulatedTerminalManagement>();
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = service->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        ASSERT_TRUE(ota->setOTAServerURLWithResult(service->baseURL()));
        if (c.loginToken)
            scriptSession({{"FirmwareToken", "FT-1"}, {"FirmwareVersion", "2.0"}});
        else
            service->onMethod("Login", Reply::members({{"ResponseMessage", "Try again"}}));
        battery(c.battery);

        Error targetError;
        if (c.targetRead) {
            readerController->getTargetVersionWithData(credential(),
                                                       [&](const std::optional<Dictionary>& data, const Error& error) {
                                                           EXPECT_EQ(data, std::nullopt);
                                                           // Kept for after the run, where source and message
                                                           // are checked together with the number of calls.
                                                           targetError = error;
                                                           ++ended;
                                                       });
        } else {
            readerController->startFirmwareUpdate(otatest::credentials(), firmwareHandler());
        }
        runToEnd();

        EXPECT_EQ(ended, 1);
        if (c.targetRead) {
            expectError(targetError, c.source, c.message);
        } else {
            // Progress calls may come first (the device information step reports one); the error is last.
            ASSERT_FALSE(steps.empty());
            // Written as i + 1 < size so that the last call, the error, is left out; with a single
            // call the loop does not run.
            for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
                EXPECT_FALSE(steps[i].finished);
                EXPECT_FALSE(steps[i].error);
            }
            EXPECT_FALSE(steps.back().finished);
            // A failure reports 0 whatever progress came before it.
            EXPECT_EQ(steps.back().progress, 0.0f);
            expectError(steps.back().error, c.source, c.message);
        }
        // Zero logins for the low battery shows that the refusal comes before any web step; with
        // no token the count is that of the repeated tries.
        EXPECT_EQ(requestsOf("Login").size(), c.logins);
        EXPECT_EQ(requestsOf("GetToken").size(), 0u);
        EXPECT_EQ(updateReader->mode(), 0);
        EXPECT_TRUE(busEmpty());
        EXPECT_EQ(ota->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
    }
}

// The reader goes out of range while the image is being written: the protocol controller stops the update at
// once, and the request still ends, once, with the update controller's error; nothing stays on the bus.
TEST_F(CardReaderUpdateFlowTest, FirmwareUpdate_LinkLostWhileWriting_OneError) {
    scriptSession({{"FirmwareToken", "FT-1"}, {"FirmwareVersion", "2.0"}});
    service->onMethod("UpdateFirmware2", Reply::members(otatest::serviceImage(*updateReader, 4, "4").members));
    const auto handler = firmwareHandler();
    readerController->startFirmwareUpdate(otatest::credentials(), [&, handler](bool f, const Error& e, float p) {
        handler(f, e, p);
        // The value 20 is the last one before the first block's, so the link drops as the image
        // transfer begins. The call is recorded first, and the connection check prevents a second
        // disconnect should more progress come in.
        if (p >= 20 && reader->device()->isConnected()) reader->device()->disconnect();
    });
    runToEnd();

    // Asserted, not just expected, because steps.back() below needs at least one recorded call.
    ASSERT_EQ(ended, 1);
    EXPECT_FALSE(steps.back().finished);
    expectError(steps.back().error, "Firmware Update", "Device communication failed, OTA process has been stopped.");
    // Fewer than the image's four blocks arrived, which shows that the link was cut during the
    // transfer and not after it.
    EXPECT_LT(updateReader->imageBlocks().size(), 4u);
    EXPECT_TRUE(busEmpty());
    // Idle again after the lost link, since a controller left in another state would refuse the
    // next request.
    EXPECT_EQ(ota->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
}

}  // namespace
