// The remote firmware and configuration updates end to end: the controller's
// requests through the step sequencer to the simulated reader and the
// loopback terminal-management service, for both reader families, with the
// decisions on the device information and the service's token.
#include "DRLibrary_ZAZezovaOTA/OTAFlowTestSupport.h"

#include <algorithm>

namespace {

using namespace otatest;
using namespace std::chrono_literals;

// The GetToken members of a reader that has an update waiting. FirmwareVersion 2.0 differs from
// the 1.0 that the "same firmware" rows below use, so a run with this token goes on past the
// version decision instead of ending with result 7.
std::map<std::string, std::string> firmwareToken() {
    return {{"FirmwareToken", "FT-1"}, {"FirmwareVersion", "2.0"}};
}

// A TLV reader's firmware update of 100 blocks: every progress value in order, the reader's checks, one success.
TEST_F(OTAFlowFixture, RemoteFirmware_Tlv100Blocks_ProgressOrderAndSuccess) {
    useService();
    scriptSession(firmwareToken());
    // One image serves both ends of the check: its members become the service's reply, and its
    // clear form is compared with what the reader deciphered. The "4" is the type that a firmware
    // update on a TLV reader accepts; Download_WrongImage shows other types being refused.
    const ServiceImage image = serviceImage(100, "4");
    service->onMethod("UpdateFirmware2", Reply::members(image.members));
    controller->startRemoteFirmwareUpdateWithData(credentials());
    runToEnd();

    expectOneEnd("remoteFirmware", 0, "Update success");
    std::vector<float> expected{1.0f, 1.1f, 1.2f, 1.8f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20};
    // The 100 blocks share the 77 points between 20 and 97: block 1 reports 20.77, block 50
    // reports 58.5 and block 100 reports 97. The sum is done in double and narrowed to float once,
    // because the comparison below is exact and another rounding order could differ in the last
    // bit.
    for (int k = 1; k <= 100; ++k) expected.push_back(static_cast<float>(20.0 + 77.0 * k / 100));
    expected.push_back(98);
    expected.push_back(100);
    // Comparing the whole vector fixes the count and the order as well as the values, so a
    // repeated, skipped or backward progress call fails here.
    EXPECT_EQ(delegate->progress, expected);

    // The reader unwrapped both keys, every block MAC held, and the chain deciphers to the image.
    EXPECT_TRUE(reader().keyCheck().cipherKeyFits);
    EXPECT_TRUE(reader().keyCheck().macKeyFits);
    EXPECT_EQ(reader().keyCheck().blockMacFailures, 0);
    EXPECT_EQ(reader().clearImage(), image.clear);
    const auto sign = reader().lastItems("8C86");
    // 0xC800 is 51200, which is 512 for each of the 100 blocks, so this value has to change
    // together with the block count given to serviceImage.
    EXPECT_EQ(platform::hexFromBytes(sign.at("DF6E")), "0000C800");
    EXPECT_EQ(platform::hexFromBytes(sign.at("DF72")), "0011223344556677");

    // The full list is compared, so an extra or repeated request fails too. QuitSession stands
    // before both notices: the service session is already closed when "started" is reported, and
    // the last notice is tied to the operation by its Token.
    EXPECT_EQ(methods(), (std::vector<std::string>{"Login", "CreateNewSession", "GetToken", "AuthenticateTerminal",
                                                    "ExchangeRKEK", "ExchangeK1", "UpdateFirmware2", "QuitSession",
                                                    "NotifyTMS", "NotifyTMS"}));
    EXPECT_EQ(requestsOf("QuitSession").at(0).member("SessionID"), "S-1");
    EXPECT_EQ(requestsOf("NotifyTMS").at(0).member("OTAStatus"), "started");
    EXPECT_EQ(requestsOf("NotifyTMS").at(1).member("OTAStatus"), "completed");
    EXPECT_EQ(requestsOf("NotifyTMS").at(1).member("Token"), "FT-1");
    // The reader's side: keys, erase, the blocks, the signature, in that order.
    std::vector<std::string> tail(reader().steps().end() - 104, reader().steps().end());
    // The tail is 104 steps long because three steps lead in, 100 blocks follow and one signature
    // closes: 3 + 100 + 1. The blocks are checked by their count and not one by one, so a change
    // in the number of lead-in steps must change both the 104 and these indexes.
    EXPECT_EQ(tail[0], "8C56");
    EXPECT_EQ(tail[1], "8C5E");
    EXPECT_EQ(tail[2], "8C82");
    EXPECT_EQ(stepCount("8C84"), 100u);
    EXPECT_EQ(tail.back(), "8C86");
}

// The device information opens every operation: the battery, and an older reader's firmwareType.
TEST_F(OTAFlowFixture, DeviceInfo_BatteryAndFirmwareType_DecideOrEnd) {
    // Each row changes the device information, the request or the token, and names the one
    // callback that must follow. An empty firmwareType leaves that input out of the request
    // altogether, which is different from sending 0.
    struct Case {
        const char* name;
        bool tlv;
        const char* battery;  // nullptr: none
        std::optional<int> firmwareType;
        bool targetRead;
        std::map<std::string, std::string> token;
        const char* callback;
        unsigned result;
        std::string message;
    };
    const std::string low = "Please connect to power source. Please charge up the device to 50% or above before doing OTA.";
    // Offers the version the reader already has, so a row that passes the battery check still ends
    // early, with 7 at the token. Result 2 against result 7 therefore tells whether the battery
    // stopped the run, without an update having to be played through.
    const std::map<std::string, std::string> same{{"FirmwareToken", "FT"}, {"FirmwareVersion", "1.0"}};
    // The battery limit lies between the first two rows: 49 ends the run, 50 passes, and a missing
    // value counts as passing. In the last two rows firmwareType picks which versions are
    // compared: 1 looks at the coprocessor's C1, while 0 needs M1, D1 and T1 to match.
    const Case cases[] = {
        {"49 ends", true, "49", std::nullopt, false, same, "remoteFirmware", 2, low},
        {"50 passes", true, "50", std::nullopt, false, same, "remoteFirmware", 7, "No update is required for the firmware."},
        {"none passes", true, nullptr, std::nullopt, false, same, "remoteFirmware", 7,
         "No update is required for the firmware."},
        {"target read never checks", true, "10", std::nullopt, true, same, "targetVersion", 0, ""},
        {"older reader without firmwareType", false, "80", std::nullopt, false, same, "remoteFirmware", 1,
         "Missing firmwareType input"},
        {"firmwareType 1: coprocessor", false, "80", 1, false,
         {{"CoprocessorToken", "CT"}, {"CoprocessorVersion", "C1"}}, "remoteFirmware", 7,
         "No update is required for K21 firmware."},
        {"firmwareType 0: main processor and its configuration", false, "80", 0, false,
         {{"MainProcessorToken", "MT"}, {"MainProcessorVersion", "M1"}, {"DeviceSettingVersion", "D1"},
          {"TerminalSettingVersion", "T1"}},
         "remoteFirmware", 7, "No update is required for ST firmware & ST config."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        delegate->calls.clear();
        freshReader();
        useService();
        scriptSession(k.token);
        flow->tlv = k.tlv;
        // These match the C1 and M1 in the tokens of the older reader's rows. With any other value
        // those rows would find an update to do and would not end with 7.
        flow->deviceInfo["coprocessorVersion"] = "C1";
        flow->deviceInfo["mainProcessorVersion"] = "M1";
        // The "none" row needs the key to be absent, not empty, so it is erased in case a value is
        // already there.
        if (k.battery) flow->deviceInfo["batteryPercentage"] = k.battery;
        else flow->deviceInfo.erase("batteryPercentage");
        Dictionary input = credentials();
        if (k.firmwareType) input.set("firmwareType", Value(*k.firmwareType));
        if (k.targetRead) controller->getTargetVersionWithData(input);
        else controller->startRemoteFirmwareUpdateWithData(input);
        runToEnd();
        // An assertion and not an expectation, because the next lines index the first call. The
        // exact count also catches an operation that reports its end twice.
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].callback, k.callback);
        EXPECT_EQ(delegate->calls[0].result, k.result);
        EXPECT_EQ(delegate->calls[0].message, k.message);
        // 8C50 and B000 are the mode commands of the two families. A count of zero shows that each
        // of these decisions falls before the reader is asked to leave normal mode, so an ended
        // operation leaves nothing to undo on it.
        EXPECT_EQ(stepCount(k.tlv ? "8C50" : "B000"), 0u);
    }
}

// The GetToken decision: what ends the operation after the token, and what lets the reader enter update mode.
TEST_F(OTAFlowFixture, GetToken_Decisions_EndOrUpdate) {
    // A row gives the kind of update, the token reply and an optional forceUpdate input. The 99 is
    // a marker of this test and not a result the controller reports; such rows are judged by
    // message and reader mode instead.
    struct Case {
        const char* name;
        bool config;
        std::map<std::string, std::string> token;
        // Held as a Value so that the rows can send a boolean, a text or a number: true and "YES"
        // force the update, while 0 behaves as if nothing had been sent.
        std::optional<Value> force;
        unsigned result;  // 99: goes on to update mode
        std::string message;
    };
    // A configuration counts as current only if both settings match: T1 with D9 goes on, T1 with
    // D1 ends with 7. A status code is read as a number, where 02 means no update and 07 a
    // failure, each with the service's own message; 0 and text that is no number are passed over,
    // so the run continues.
    const Case cases[] = {
        {"same firmware", false, {{"FirmwareToken", "FT"}, {"FirmwareVersion", "1.0"}}, std::nullopt, 7,
         "No update is required for the firmware."},
        {"same firmware, forced", false, {{"FirmwareToken", "FT"}, {"FirmwareVersion", "1.0"}}, Value(true), 99, ""},
        {"same firmware, forced by text", false, {{"FirmwareToken", "FT"}, {"FirmwareVersion", "1.0"}}, Value("YES"), 99,
         ""},
        {"same firmware, not forced by 0", false, {{"FirmwareToken", "FT"}, {"FirmwareVersion", "1.0"}}, Value(0), 7,
         "No update is required for the firmware."},
        {"config: only terminal setting the same", true,
         {{"ConfigToken", "CT"}, {"TerminalSettingVersion", "T1"}, {"DeviceSettingVersion", "D9"}}, std::nullopt, 99, ""},
        {"config: both the same", true,
         {{"ConfigToken", "CT"}, {"TerminalSettingVersion", "T1"}, {"DeviceSettingVersion", "D1"}}, std::nullopt, 7,
         "No update is required for terminal config & device config."},
        {"status 02", false, {{"FirmwareToken", "FT"}, {"FirmwareStatusCode", "02"}, {"FirmwareStatusMessage", "Up to date"}},
         std::nullopt, 7, "Up to date"},
        {"status 07", false, {{"FirmwareToken", "FT"}, {"FirmwareStatusCode", "07"}, {"FirmwareStatusMessage", "Blocked"}},
         std::nullopt, 5, "Blocked"},
        {"status 0 ignored", false, {{"FirmwareToken", "FT"}, {"FirmwareStatusCode", "0"}}, std::nullopt, 99, ""},
        {"status abc ignored", false, {{"FirmwareToken", "FT"}, {"FirmwareStatusCode", "abc"}}, std::nullopt, 99, ""},
        {"missing info", false, {{"FirmwareToken", "FT"}, {"FirmwareMissingInfo", "No terminal"}}, std::nullopt, 5,
         "No terminal"},
        {"no token", false, {{"FirmwareVersion", "2.0"}}, std::nullopt, 5, "Invalid otaToken (Error 01)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        delegate->calls.clear();
        freshReader();
        useService();
        // An update that goes on stops at the service's refusal to authenticate.
        scriptSession(k.token, true);
        Dictionary input = credentials();
        // The key is added only when the row has a value, so the rows without one test a request
        // that never mentions forceUpdate.
        if (k.force) input.set("forceUpdate", *k.force);
        if (k.config) controller->startRemoteConfigUpdateWithData(input);
        else controller->startRemoteFirmwareUpdateWithData(input);
        runToEnd();
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].callback, k.config ? "remoteConfig" : "remoteFirmware");
        // A row that goes on is ended by the refusal scripted above, so its message is "Stop
        // here". Mode 1 proves that the reader had entered update mode by then. The checks below
        // the branch hold only for operations that end at the token, hence the continue.
        if (k.result == 99) {
            EXPECT_EQ(delegate->calls[0].message, "Stop here");
            EXPECT_EQ(reader().mode(), 1);
            continue;
        }
        EXPECT_EQ(delegate->calls[0].result, k.result);
        EXPECT_EQ(delegate->calls[0].message, k.message);
        // A failure (5) with a token tells the service; "no update" (7) does not.
        std::vector<std::string> expected{"Login", "CreateNewSession", "GetToken"};
        // The notice needs a token to refer to. "status 07" gives four requests, ending in
        // NotifyTMS, whereas "no token" also ends with 5 but stays at three.
        if (k.result == 5 && k.token.count("FirmwareToken")) expected.push_back("NotifyTMS");
        EXPECT_EQ(methods(), expected);
        EXPECT_EQ(stepCount("8C50"), 0u);
    }
}

// A Login reply without a token is retried ten times, each with its debug message; then 4 "Failed to login TMS.".
TEST_F(OTAFlowFixture, Login_NoToken_TenRetriesThenFails) {
    useService();
    // The reply itself is well formed and only lacks LoginToken. That takes the retry path, unlike
    // a service that does not answer, which the step timer ends.
    service->onMethod("Login", Reply::members({}));
    controller->startRemoteFirmwareUpdateWithData(credentials());
    runToEnd();
    expectOneEnd("remoteFirmware", 4, "Failed to login TMS.");
    const auto logins = requestsOf("Login");
    // Eleven is the first attempt plus ten retries. The assertion also guards the indexes up to 10
    // below.
    ASSERT_EQ(logins.size(), 11u);
    EXPECT_FALSE(logins[0].member("DebugMessage"));
    // The first request carries no DebugMessage, so the number in the text counts retries and not
    // attempts: logins[1] says "Login_1" and logins[10] says "Login_10".
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(logins[i].member("DebugMessage"), "Login_" + std::to_string(i));
    // Without a login token the sequence must not move on, so no session may have been asked for,
    // not even after the last retry.
    EXPECT_TRUE(requestsOf("CreateNewSession").empty());
}

// An older reader's main-processor update: two downloads, the main image, then its configuration, one success.
TEST_F(OTAFlowFixture, RemoteFirmware_OlderReaderST_TwoImagesOneSuccess) {
    useService();
    flow->tlv = false;
    // Both tokens matter: MainProcessorToken names the first download and ConfigToken the second.
    // M2 differs from the reader's version, so the update is not dropped as already installed.
    scriptSession({{"MainProcessorToken", "MT"}, {"ConfigToken", "CT"}, {"MainProcessorVersion", "M2"}});
    // Builds one older-style download, whose key and MAC fields are separate members instead of
    // the bar-separated EncFW of a TLV reader. The type picks the start address, "2" giving 0x4000
    // and "1" giving 0x80000, and the fill byte makes the two images distinguishable in the
    // reader's blocks.
    auto zr0Image = [](const char* type, std::uint8_t fill, int bytes) {
        return Reply::members({{"EncFW", platform::hexFromBytes(Bytes(static_cast<std::size_t>(bytes), fill))},
                               {"EncTPEK", std::string(32, '1')},
                               {"TPEKKCV", "111111"},
                               {"EncTMACK", std::string(32, '2')},
                               {"TMACKKCV", "222222"},
                               {"FWStartAddress", type[0] == '2' ? "00004000" : "00080000"},
                               {"FWType", type},
                               {"FWSize", "00000200"},
                               {"FWMAC", "0102030405060708"}});
    };
    // Two replies for one method are handed out in the order they were added, so the main image
    // must be scripted before the configuration. Swapping these lines would answer the MT download
    // with the configuration's image.
    service->onMethod("UpdateFirmware", zr0Image("2", 0x5A, 512));
    service->onMethod("UpdateFirmware", zr0Image("1", 0xC3, 256));
    controller->startRemoteFirmwareUpdateWithData(with(credentials(), "firmwareType", Value(0)));
    runToEnd();

    expectOneEnd("remoteFirmware", 0, "Update success");
    const auto downloads = requestsOf("UpdateFirmware");
    ASSERT_EQ(downloads.size(), 2u);
    // The FWID of each request shows which token was spent on it, so these two lines fix the
    // order: main processor first, configuration second.
    EXPECT_EQ(downloads[0].member("FWID"), "MT");
    EXPECT_EQ(downloads[1].member("FWID"), "CT");
    // Two blocks of the main image at 0x4000, then the configuration's one at 0x80000.
    const auto& blocks = reader().imageBlocks();
    // Blocks hold 256 bytes, so the 512-byte main image gives two and the 256-byte configuration
    // one. That makes index 2 the first block of the second image.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].offset, 0x4000u);
    EXPECT_EQ(blocks[0].data, Bytes(256, 0x5A));
    EXPECT_EQ(blocks[2].offset, 0x80000u);
    EXPECT_EQ(blocks[2].data, Bytes(256, 0xC3));
    // Each image is closed by its own A600, so two images need two.
    EXPECT_EQ(stepCount("A600"), 2u);
    // The split scale: the main image up to 62.5, its configuration from 63.5 to 100.
    const std::vector<float> tail(delegate->progress.end() - 12, delegate->progress.end());
    // Each of the two main blocks adds 19.5, reaching 39.5 and 59, and the configuration's single
    // block adds 32.5, from 64.5 to 97. Other image sizes would change these steps. The fractions
    // are halves, which a float holds exactly, so the exact comparison is sound.
    EXPECT_EQ(tail, (std::vector<float>{14, 15, 16, 39.5f, 59, 61.5f, 62.5f, 63.5f, 64.5f, 97, 98, 100}));
}

// An older reader's third download is refused; a coprocessor success restarts the reader by dropping its link.
TEST_F(OTAFlowFixture, RemoteFirmware_OlderReader_ThirdDownloadAndReboot) {
    useService();
    flow->tlv = false;
    scriptSession({{"MainProcessorToken", "MT"}, {"ConfigToken", "CT"}, {"CoprocessorToken", "KT"}});
    // The same reply answers every download here, so the second image is again of type 2, the main
    // processor's, where the configuration's type 1 would normally follow. EncFW has 64 hex
    // digits, 32 bytes, in agreement with the FWSize of 0x20.
    service->onMethod("UpdateFirmware", Reply::members({{"EncFW", std::string(64, 'A')}, {"EncTPEK", std::string(32, '1')},
                                                        {"TPEKKCV", "111111"}, {"EncTMACK", std::string(32, '2')},
                                                        {"TMACKKCV", "222222"}, {"FWStartAddress", "00004000"},
                                                        {"FWType", "2"}, {"FWSize", "00000020"},
                                                        {"FWMAC", "0102030405060708"}}));
    controller->startRemoteFirmwareUpdateWithData(with(credentials(), "firmwareType", Value(0)));
    runToEnd();
    expectOneEnd("remoteFirmware", 5, "OTA Error 0005.");
    // Two requests show that the limit acts before a third one is sent, not after its reply.
    EXPECT_EQ(requestsOf("UpdateFirmware").size(), 2u);

    delegate->calls.clear();
    useService();
    // The second run uses the coprocessor path: a single token, an image of type 0 and
    // firmwareType 1. flow->tlv is still false from the first half, so the reader remains an older
    // one.
    scriptSession({{"CoprocessorToken", "KT"}});
    service->onMethod("UpdateFirmware", Reply::members({{"EncFW", std::string(64, 'A')}, {"EncTPEK", std::string(32, '1')},
                                                        {"TPEKKCV", "111111"}, {"EncTMACK", std::string(32, '2')},
                                                        {"TMACKKCV", "222222"}, {"FWStartAddress", "00004000"},
                                                        {"FWType", "0"}, {"FWSize", "00000020"},
                                                        {"FWMAC", "0102030405060708"}}));
    controller->startRemoteFirmwareUpdateWithData(with(credentials(), "firmwareType", Value(1)));
    runToEnd();
    expectOneEnd("remoteFirmware", 0, "Update success");
    EXPECT_EQ(flow->disconnects, 1);
}

// The downloaded image must be the operation's, in the reader's form.
TEST_F(OTAFlowFixture, Download_WrongImage_EndsWithText) {
    // A row joins a token with a download that does not suit it. tlvConfig switches to a
    // configuration update with configType 1, the kind that takes its image by TLVToken.
    struct Case {
        const char* name;
        bool tlvConfig;
        std::map<std::string, std::string> token;
        const char* type;
        std::string encFW;
        std::string message;
    };
    const std::string unknown = "OTA controller do not recognize server data. Please update OTA controller (FW Type ";
    // The type is judged before the form. 3 and 5 are known types that do not fit the token, 6 and
    // x4 are not known at all, and the message repeats the type text as received. Only type 4 gets
    // as far as the form, which needs exactly one bar: "AABB" and "AA|BB|CC" fail with the same
    // text.
    const Case cases[] = {
        {"configType 1 on a TLV reader", true, {{"TLVToken", "LT"}}, "3", "AA|BB", "otaToken do not match FW type (3)."},
        {"configuration image for a firmware update", false, firmwareToken(), "5", "AA|BB",
         "otaToken do not match FW type (5)."},
        {"type 6", false, firmwareToken(), "6", "AA|BB", unknown + "6)."},
        {"type not a number", false, firmwareToken(), "x4", "AA|BB", unknown + "x4)."},
        {"no bar", false, firmwareToken(), "4", "AABB", "Invalid format of encrypted firmware 01."},
        {"two bars", false, firmwareToken(), "4", "AA|BB|CC", "Invalid format of encrypted firmware 01."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        delegate->calls.clear();
        useService();
        scriptSession(k.token);
        service->onMethod("UpdateFirmware2", Reply::members({{"EncFW", k.encFW}, {"FWType", k.type}}));
        if (k.tlvConfig)
            controller->startRemoteConfigUpdateWithData(with(credentials(), "configType", Value(1)));
        else controller->startRemoteFirmwareUpdateWithData(credentials());
        runToEnd();
        expectOneEnd(k.tlvConfig ? "remoteConfig" : "remoteFirmware", 5, k.message);
        // 8C56 is the first step that passes a downloaded image's data to the reader, as the
        // 100-block test shows, so zero means the image was refused before the reader saw any of
        // it.
        EXPECT_EQ(stepCount("8C56"), 0u);
        // The service hears of the failure.
        ASSERT_FALSE(requestsOf("NotifyTMS").empty());
        // The service gets the delegate's text behind the prefix "failed_", so rewording a message
        // also changes what the service is told.
        EXPECT_EQ(requestsOf("NotifyTMS").back().member("OTAStatus"), "failed_" + k.message);
    }
}

// A production test ends after the RKEK check value: nothing downloaded, the session quit, progress 100.
TEST_F(OTAFlowFixture, ProductionTest_AfterRkekKcv_CompletedWithoutDownload) {
    useService();
    scriptSession(firmwareToken());
    // The value sent is false and the run is still a production test: the presence of the key
    // decides, not what it holds. A caller that wants a normal update has to leave the key out.
    controller->startRemoteFirmwareUpdateWithData(with(credentials(), "productionTest1", Value(false)));
    runToEnd();
    expectOneEnd("remoteFirmware", 0, "OTA Test Completed");
    ASSERT_FALSE(delegate->progress.empty());
    EXPECT_EQ(delegate->progress.back(), 100.0f);
    // The list stops at QuitSession. There is no UpdateFirmware2 and also no NotifyTMS, so the
    // service gets no "started" or "completed" for a test run.
    EXPECT_EQ(methods(), (std::vector<std::string>{"Login", "CreateNewSession", "GetToken", "AuthenticateTerminal",
                                                    "ExchangeRKEK", "ExchangeK1", "QuitSession"}));
    EXPECT_EQ(requestsOf("QuitSession").at(0).member("SessionID"), "S-1");
    EXPECT_EQ(platform::hexFromBytes(reader().lastItems("8C80").at("DF71")), "A1B2C3");
    EXPECT_EQ(stepCount("8C84"), 0u);
}

}  // namespace

namespace {

using namespace otatest;
using namespace std::chrono_literals;

// While a slow web step runs in update mode the reader is pinged back to back; the step completes on the answer
// that follows the service's reply, and the web timer covers the step.
TEST_F(OTAFlowFixture, KeepAlive_SlowWebStep_PingsUntilReplyThenNextStep) {
    // The reader takes 300 ms for every answer. This sets the pace of the pings and with it the
    // range expected further down.
    flow->answerDelay = 300ms;
    // The refusal of ExchangeRKEK ends the run one step after the slow one, which keeps the
    // recorded steps short while still showing that the sequence moved on.
    std::map<std::string, std::string> replies{
        {"Login", R"({"ResponseCode":"0000","LoginToken":"LT"})"},
        {"CreateNewSession", R"({"ResponseCode":"0000","SessionID":"S-1"})"},
        {"GetToken", R"({"ResponseCode":"0000","FirmwareToken":"FT","FirmwareVersion":"2.0"})"},
        {"AuthenticateTerminal", R"({"ResponseCode":"0000","EncK1":"AA","SignedHashEncK1":"BB"})"},
        {"ExchangeRKEK", R"({"ResponseCode":"0001","ResponseMessage":"Stop here"})"}};
    std::vector<std::pair<std::string, platform::TimePoint>> answered;
    // The service is replaced by a function so that a reply can take simulated time. The method
    // name is whatever follows the last slash of the address.
    http->setResponder([&](const platform::HttpRequest& request) {
        const std::string method = request.url.substr(request.url.rfind('/') + 1);
        // AuthenticateTerminal takes 5 s at the service.
        auto scheduler = platform::Scheduler::current();
        const auto start = scheduler->now();
        // The wait runs on the scheduler's clock, so the pings and the reader's answers go on
        // while this request is open. The 10 s are only an upper bound; the condition is met at 5
        // s.
        if (method == "AuthenticateTerminal") scheduler->waitUntil([&] { return scheduler->now() - start >= 5s; }, 10s);
        // Recorded after the wait, so the time is that of the reply and not that of the request.
        // The last two checks of this test depend on this.
        answered.emplace_back(method, scheduler->now());
        // A method without an entry gets a plain success, which keeps requests such as NotifyTMS
        // from failing the run. The count test comes first because operator[] would add an empty
        // body for an unknown name.
        const std::string body = replies.count(method) ? replies[method] : std::string(R"({"ResponseCode":"0000"})");
        return platform::HttpOutcome::answered(200, platform::Bytes(body.begin(), body.end()));
    });
    controller->startRemoteFirmwareUpdateWithData(credentials());
    runToEnd();
    expectOneEnd("remoteFirmware", 5, "Stop here");

    // The pings: the update-mode command again, one after the other, during the service's 5 s.
    const auto& steps = reader().steps();
    const auto authenticated = std::find(steps.begin(), steps.end(), "8C78");
    const auto next = std::find(steps.begin(), steps.end(), "8C7A");
    ASSERT_NE(next, steps.end());
    const auto pings = std::count(authenticated, next, "8C50");
    // 5 s at 300 ms for each ping is between 16 and 17 pings. The range from 14 to 18 leaves room
    // for the edges but would catch pings that overlap or stop early.
    EXPECT_GE(pings, 14);
    EXPECT_LE(pings, 18);
    // The one extra 8C50 is the command that first put the reader into update mode. Equality also
    // means that the quick web steps before the slow one caused no ping.
    EXPECT_EQ(std::count(steps.begin(), next, "8C50"), pings + 1);
    // The service's reply came while a ping was out: the next step waited for that ping's answer.
    const auto reply = std::find_if(answered.begin(), answered.end(),
                                    [](const auto& a) { return a.first == "AuthenticateTerminal"; });
    const auto sent = std::find_if(flow->sentAt.begin(), flow->sentAt.end(),
                                   [](const auto& s) { return s.first == "8C7A"; });
    ASSERT_NE(reply, answered.end());
    ASSERT_NE(sent, flow->sentAt.end());
    // The step may start neither with the reply nor long after it. At worst a ping went out just
    // before the reply came, so the wait is at most one answer delay, 300 ms.
    EXPECT_GT(sent->second, reply->second);
    EXPECT_LE(sent->second - reply->second, platform::Duration(300ms));
}

// A step that no one answers ends with the timer of its kind: 92 s for a web step, 72 s for a reader step.
TEST_F(OTAFlowFixture, StepTimers_SilentServiceOrReader_EndWithTheirTimes) {
    http->leaveUnanswered();
    // The request's own timeout is set well beyond 92 s. With a shorter one the client would give
    // up first and the step timer would never be seen.
    trovix::derovOTA_WebserviceController::sharedInstance().setTimeoutOfURLRequest(300);
    controller->startRemoteFirmwareUpdateWithData(credentials());
    // The fake client's wait runs the clock on to the step's timer.
    scheduler->runFor(93s);
    expectOneEnd("remoteFirmware", 4, "Cannot connect to server (92-1.10)");

    delegate->calls.clear();
    std::map<std::string, std::string> replies{
        {"Login", R"({"LoginToken":"LT"})"}, {"CreateNewSession", R"({"SessionID":"S-1"})"},
        {"GetToken", R"({"FirmwareToken":"FT","FirmwareVersion":"2.0"})"}};
    http->setResponder([&](const platform::HttpRequest& request) {
        const std::string method = request.url.substr(request.url.rfind('/') + 1);
        const std::string body = replies.count(method) ? replies[method] : std::string("{}");
        return platform::HttpOutcome::answered(200, platform::Bytes(body.begin(), body.end()));
    });
    // Only 8C90 goes unanswered. The web steps before it are now answered at once by the new
    // responder, so the run gets to a reader step and waits there.
    reader().silence("8C90");
    controller->startRemoteFirmwareUpdateWithData(credentials());
    scheduler->runFor(71s);
    // The silence at 71 s rules out a shorter timer, and the end within the next 2 s brackets the
    // 72 s from both sides.
    EXPECT_TRUE(delegate->calls.empty());
    scheduler->runFor(2s);
    expectOneEnd("remoteFirmware", 3, "Device timeout (72-3.00)");
}

}  // namespace

namespace {

using namespace otatest;

// A configuration update on either reader family: its token, its image written and signed, one success.
TEST_F(OTAFlowFixture, RemoteConfig_BothFamilies_WrittenAndSigned) {
    for (const bool tlv : {true, false}) {
        SCOPED_TRACE(tlv);
        delegate->calls.clear();
        freshReader();
        useService();
        flow->tlv = tlv;
        // T2 stands for a newer terminal setting and DeviceSettingVersion is left out. One
        // differing setting is enough for the update to go on, so both families reach the
        // download.
        scriptSession({{"ConfigToken", "CT-9"}, {"TerminalSettingVersion", "T2"}});
        if (tlv) {
            service->onMethod("UpdateFirmware2", Reply::members(serviceImage(2, "18").members));
        } else {
            // 1024 hex digits are 512 bytes, the FWSize of 0x200, and at 256 bytes a block that
            // makes two. Both families therefore meet the same block count below.
            service->onMethod("UpdateFirmware",
                              Reply::members({{"EncFW", std::string(1024, 'C')}, {"EncTPEK", std::string(32, '1')},
                                              {"TPEKKCV", "111111"}, {"EncTMACK", std::string(32, '2')},
                                              {"TMACKKCV", "222222"}, {"FWStartAddress", "00080000"},
                                              {"FWType", "1"}, {"FWSize", "00000200"}, {"FWMAC", "0102030405060708"}}));
        }
        controller->startRemoteConfigUpdateWithData(credentials());
        runToEnd();
        expectOneEnd("remoteConfig", 0, "Update success");
        EXPECT_EQ(requestsOf(tlv ? "UpdateFirmware2" : "UpdateFirmware").at(0).member("FWID"), "CT-9");
        EXPECT_EQ(reader().imageBlocks().size(), 2u);
        EXPECT_EQ(stepCount(tlv ? "8C86" : "A600"), 1u);
        if (tlv) {
            // The reader gets the image type as two bytes in hex: the "18" given to serviceImage
            // is decimal and becomes 0012.
            EXPECT_EQ(platform::hexFromBytes(reader().lastItems("8C86").at("DF6B")), "0012");
            EXPECT_EQ(reader().keyCheck().blockMacFailures, 0);
        }
        EXPECT_EQ(requestsOf("NotifyTMS").back().member("OTAStatus"), "completed");
    }
}

}  // namespace

namespace {

using namespace otatest;
using namespace std::chrono_literals;

// A stop while the service works and the reader is being pinged: one "Stopped", the service told "aborted",
// and nothing more reaches the reader or the service once the late answers are in.
TEST_F(OTAFlowFixture, Stop_DuringKeepAlive_OneStoppedNothingAfter) {
    // With slow answers a ping is still out when the stop comes, so its late answer must be
    // ignored as well as the service's late reply.
    flow->answerDelay = 300ms;
    std::map<std::string, std::string> replies{
        {"Login", R"({"LoginToken":"LT"})"}, {"CreateNewSession", R"({"SessionID":"S-1"})"},
        {"GetToken", R"({"FirmwareToken":"FT","FirmwareVersion":"2.0"})"},
        {"AuthenticateTerminal", R"({"EncK1":"AA","SignedHashEncK1":"BB"})"}};
    http->setResponder([&](const platform::HttpRequest& request) {
        const std::string method = request.url.substr(request.url.rfind('/') + 1);
        auto scheduler = platform::Scheduler::current();
        const auto start = scheduler->now();
        if (method == "AuthenticateTerminal") scheduler->waitUntil([&] { return scheduler->now() - start >= 5s; }, 10s);
        const std::string body = replies.count(method) ? replies[method] : std::string("{}");
        return platform::HttpOutcome::answered(200, platform::Bytes(body.begin(), body.end()));
    });
    controller->startRemoteFirmwareUpdateWithData(credentials());
    // Wait until the reader is being pinged.
    for (int i = 0; i < 100 && stepCount("8C50") < 3; ++i) scheduler->runFor(100ms);
    // The first 8C50 enters update mode, so three of them mean that at least two pings were sent.
    // The loop above gives up after 10 s of simulated time, and this assertion then ends the test
    // instead of stopping an operation in the wrong state.
    ASSERT_GE(stepCount("8C50"), 3u);
    controller->stop();
    scheduler->runFor(20s);
    expectOneEnd("remoteFirmware", 6, "Stopped");
    // The baselines are taken only after 20 s, when the service's 5 s and the reader's 300 ms have
    // long passed. Counts taken right at the stop could still rise through work already under way.
    const auto steps = reader().steps().size();
    const auto requests = http->requests().size();
    EXPECT_EQ(requestsTo("NotifyTMS"), 1u);
    // The notice is the last request of all, so its raw body is searched. The quotes around the
    // word make sure that it is a whole JSON string and not part of a longer text.
    const auto body = *http->requests().back().body;
    EXPECT_NE(std::string(body.begin(), body.end()).find("\"aborted\""), std::string::npos);
    // 200 s is longer than the 92 s web timer and the 72 s reader timer, so a timer left running
    // by the stop would fire in this span and show up as a step, a request or a second callback.
    scheduler->runFor(200s);
    EXPECT_EQ(reader().steps().size(), steps);
    EXPECT_EQ(http->requests().size(), requests);
    // 8C7A is the step that follows AuthenticateTerminal in an undisturbed run. Its absence shows
    // that the late reply did not push the sequence on.
    EXPECT_EQ(std::count(reader().steps().begin(), reader().steps().end(), "8C7A"), 0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

}  // namespace
