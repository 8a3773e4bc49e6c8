// The reader update controller's commands through the facade to the
// simulated Bluetooth LE reader, and the reader's answers back to the update
// controller (not to the app): device information with the update's tag
// list, the generic update command with its own timing, the tablet and
// chipset pairs that need slow sends or the write-mode test, and the
// requests that send nothing.
#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"
#include "Platform/App/DeviceInfo.h"

#include <cmath>
#include <limits>

namespace facadetest {
namespace {

using emvtest::hexOf;
using emvtest::operator+;
using trovix::EmvDevice3_MainController;
using emvtest::RecordingUpdateController;
using emvtest::tempData;
using emvtest::tlv;
using simulators::SimulatedPayloadCodec;
using simulators::SimulatedPayloadReader;

constexpr const char* kProductKey = "kEmvDevice3_currDeviceInfoDictionary_deviceProductID";
constexpr const char* kChipsetKey = "kEmvDevice3_currDeviceInfoDictionary_BTChipsetModel";
constexpr const char* kAutoConfigRunning = "kEmvDevice3_BLEAutoConfigDictionary_IsRunning";
constexpr const char* kAutoConfigWithoutResponse = "kEmvDevice3_BLEAutoConfigDictionary_IsWithoutResponseWorking";

class ZodeRerDouble : public trovix::EmvDevice3_LegacyControllers {
public:
    std::vector<std::pair<int, std::string>> calls;
    bool perform(int format, const std::string& operation, const Value&) override {
        calls.emplace_back(format, operation);
        return true;
    }
};

// A reader that answers a device-information request with exactly the tags
// its DF0A asks for, from this table; tags it does not know are left out.
SimulatedPayloadReader::AnswerChooser deviceInfoOfAskedTags(std::map<std::string, std::string> known) {
    return [known = std::move(known)](const SimulatedPayloadReader::Received& r) {
        Bytes data;
        if (r.parsed) {
            const auto asked = SimulatedPayloadCodec::parseTlv(r.parsed->data);
            const auto df0a = asked.find("DF0A");
            if (df0a != asked.end())
                for (const auto& tag : SimulatedPayloadCodec::tagList(df0a->second))
                    if (auto it = known.find(tag); it != known.end())
                        data = std::move(data) + tlv(tag, it->second);
        }
        SimulatedPayloadReader::Answer answer;
        answer.commandId = "0001";
        answer.data = std::move(data);
        return std::vector<SimulatedPayloadReader::Answer>{answer};
    };
}

class UpdatePassThroughTest : public LinkedFacadeFixture {
protected:
    void SetUp() override {
        LinkedFacadeFixture::SetUp();
        facade->setOTAController(update);
        main->setLegacyControllers(legacy);
        EmvDevice3_MainController::setDebugHook([this](const std::string& line) { debugLines.push_back(line); });
    }
    void TearDown() override {
        EmvDevice3_MainController::setDebugHook({});
        facade->setOTAController(nullptr);
        main->setLegacyControllers(nullptr);
        platform::DeviceInfo::setCurrent(std::nullopt);
        tempData().setBLEAutoConfigDictionary({});
        LinkedFacadeFixture::TearDown();
    }
    // A reader that announced command blocks of 1 KB, so that a probe goes in
    // one block (the simulated reader acknowledges every frame as block 0 of 0).
    void onIpadProWithChipset(const std::string& model) {
        auto d = platform::DeviceInfo::current();
        d.machineName = "iPad8,1";
        platform::DeviceInfo::setCurrent(d);
        tempData().setCurrDeviceInfoDictionaryWithKey(kChipsetKey, model);
        tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", 1024);
    }
    static Dictionary updateCommand(const std::string& dataHex, Dictionary extra = {}) {
        extra.set("otaData_EmvDevice", platform::bytesFromHex(dataHex));
        return extra;
    }
    std::vector<platform::TimePoint> sendTimes(const std::string& id) const {
        std::vector<platform::TimePoint> out;
        for (const auto& r : reader->received())
            if (r.parsed && r.parsed->commandId == id) out.push_back(r.at);
        return out;
    }
    bool debugMentions(const std::string& text) const {
        for (const auto& l : debugLines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> errorTexts() const {
        std::vector<std::string> out;
        for (const auto& c : delegate->named(Op::onError_errorMessage_)) out.push_back(*c.args[1].ifText());
        return out;
    }
    std::shared_ptr<RecordingUpdateController> update = std::make_shared<RecordingUpdateController>();
    std::shared_ptr<ZodeRerDouble> legacy = std::make_shared<ZodeRerDouble>();
    std::vector<std::string> debugLines;
};

// The update's device-information request asks for its own tags once; the
// answer goes to the update controller whole, and the app hears nothing.
TEST_F(UpdatePassThroughTest, DeviceInfoForUpdate_OwnTagList_AnswerToUpdateControllerOnly) {
    reader->onPayload("8000").answerFrom(deviceInfoOfAskedTags({{"DF8629", "0102"}, {"D3", hexOf("0500ABCD")}}));
    facade->sendOTACommand(Dictionary{{"function", "getDeviceInfo"}, {"getDeviceInfoDOL", "DF8629"}});
    scheduler->runFor(2s);

    const auto sent = taken("8000");
    ASSERT_EQ(sent.size(), 1u);
    const auto asked = SimulatedPayloadCodec::parseTlv(platform::bytesFromHex(sent[0]));
    ASSERT_TRUE(asked.count("DF0A"));
    EXPECT_EQ(SimulatedPayloadCodec::tagList(asked.at("DF0A")), std::vector<std::string>{"DF8629"});

    ASSERT_EQ(update->responses.size(), 1u);
    const Dictionary& r = update->responses[0];
    EXPECT_TRUE(r.dictionary("deviceInfoDict").isFound());
    EXPECT_EQ(r.dictionary("deviceInfoDict_RawTLV").valueOr({}), (Dictionary{{"DF8629", "0102"}}));
    EXPECT_EQ(r.boolean("isTlvCommandFormat").valueOr(false), true);
    EXPECT_TRUE(delegate->named(Op::onReturnDeviceInfo_).empty());

    // The tag list was the update's for that one request: the app's own
    // request asks for the default list again.
    reader->onPayload("8000").answer("0001", 0x00, {});
    facade->getDeviceInfo();
    scheduler->runFor(2s);
    ASSERT_EQ(taken("8000").size(), 2u);
    const auto again = SimulatedPayloadCodec::parseTlv(platform::bytesFromHex(taken("8000")[1]));
    EXPECT_GT(SimulatedPayloadCodec::tagList(again.at("DF0A")).size(), 1u);
}

// While the app's device-information request waits for its answer, the
// update's is refused by the send gate and the answer stays the app's.
TEST_F(UpdatePassThroughTest, DeviceInfoForUpdate_WhileTheAppsWaits_RefusedAppKeepsItsAnswer) {
    reader->onPayload("8000").answer("0001", 0x00, {});
    facade->getDeviceInfo();
    facade->sendOTACommand(Dictionary{{"function", true}, {"getDeviceInfoDOL", "DF8629"}});
    scheduler->runFor(2s);
    EXPECT_EQ(taken("8000").size(), 1u);
    EXPECT_EQ(delegate->named(Op::onReturnDeviceInfo_).size(), 1u);
    EXPECT_TRUE(update->responses.empty());
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"ErrorType_IllegalStateException"});
}

// A time-out the timer cannot keep (infinite, not a number, negative) is left
// out as if not given, so an unanswered command still ends.
TEST_F(UpdatePassThroughTest, UpdateCommand_TimeoutOutOfRange_StillEnds) {
    for (double timeout : {std::numeric_limits<double>::infinity(), std::nan(""), -1.0}) {
        SCOPED_TRACE(timeout);
        update->stops = 0;
        delegate->calls.clear();
        for (int i = 0; i < 2; ++i) reader->reader()->onCommand("8300").noAck();
        facade->sendOTACommand(
            updateCommand("A1B2", Dictionary{{"otaData_resendCount", 2}, {"otaData_resendTimeout", timeout}}));
        scheduler->runFor(60s);
        EXPECT_EQ(update->stops, 1);
        EXPECT_EQ(errorTexts(), std::vector<std::string>{"ErrorType_CommError - DeviceNoRespond (8300)"});
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
        knownProduct();
    }
}

// "otaData_ZR0" wins over "otaData_EmvDevice": the ZodeRer controller gets it
// and the reader hears nothing.
TEST_F(UpdatePassThroughTest, ZodeRerUpdateData_GoesToLegacyControllerOnly) {
    facade->sendOTACommand(updateCommand("A1B2", Dictionary{{"otaData_ZR0", "C1D2"}}));
    scheduler->runFor(2s);
    ASSERT_EQ(legacy->calls.size(), 1u);
    EXPECT_EQ(legacy->calls[0], (std::pair<int, std::string>{3, "zodeRer0Ota:"}));
    EXPECT_TRUE(reader->received().empty());
}

// One update command with the record's timing: the reader's 0x0301 answer is
// handed over once, decoded, and a late repeat not at all; the data reaches
// no debug line.
TEST_F(UpdatePassThroughTest, UpdateCommand_Answered_HandedOverOnce) {
    LogCapture logs;
    reader->onPayload("8300").answer("0301", 0x00, tlv("DF8101", "00") + tlv("DF8102", "A5A5"));
    facade->sendOTACommand(updateCommand("A1B2C3D4E5", Dictionary{{"otaAction", "kOtaAction_FirmwareCmd_Step"},
                                                                  {"otaData_resendCount", 2},
                                                                  {"otaData_resendTimeout", 8.0}}));
    scheduler->runFor(20s);

    EXPECT_EQ(taken("8300"), std::vector<std::string>{"A1B2C3D4E5"});
    ASSERT_EQ(update->responses.size(), 1u);
    EXPECT_EQ(update->responses[0], (Dictionary{{"otaDict_EmvDevice", Dictionary{{"DF8101", "00"}, {"DF8102", "A5A5"}}},
                                                {"isTlvCommandFormat", true}}));
    EXPECT_EQ(update->stops, 0);
    EXPECT_TRUE(errorTexts().empty());
    // The reader saying it again after the command ended is not a second answer.
    reader->sendMessage("0301", 0x00, tlv("DF8101", "00"));
    scheduler->runFor(2s);
    EXPECT_EQ(update->responses.size(), 1u);
    EXPECT_FALSE(debugMentions("A1B2C3D4E5"));
    EXPECT_FALSE(debugMentions("A5A5"));
    EXPECT_FALSE(logs.contains("A1B2C3D4E5"));
    EXPECT_FALSE(logs.contains("A5A5"));
}

// Unanswered, it goes out as often as the record says, one period apart,
// then the update is stopped and the reader reported silent, once; a reader
// that takes the command and never answers it ends the same way.
TEST_F(UpdatePassThroughTest, UpdateCommand_Unanswered_ResentThenStoppedAnd59) {
    for (bool acknowledges : {false, true}) {
        SCOPED_TRACE(acknowledges ? "acknowledged" : "silent");
        const std::size_t before = sendTimes("8300").size();
        update->stops = 0;
        delegate->calls.clear();
        if (!acknowledges)
            for (int i = 0; i < 2; ++i) reader->reader()->onCommand("8300").noAck();
        facade->sendOTACommand(updateCommand("A1B2", Dictionary{{"otaData_resendCount", 2},
                                                                {"otaData_resendTimeout", 8.0}}));
        scheduler->runFor(30s);
        const auto times = sendTimes("8300");
        ASSERT_EQ(times.size() - before, acknowledges ? 1u : 2u);
        if (!acknowledges) {
            EXPECT_NEAR(platform::secondsFromDuration(times[1] - times[0]), 8.0, 0.2);
        }
        EXPECT_EQ(update->stops, 1);
        EXPECT_EQ(errorTexts(), std::vector<std::string>{"ErrorType_CommError - DeviceNoRespond (8300)"});
        EXPECT_TRUE(update->responses.empty());
        // The failure left the controller free for the next step.
        main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
        knownProduct();
    }
}

// The encrypted firmware on an iPad Pro with chipset 2 goes out five times,
// 2.0 s apart, whatever the record asks; the next command without timing
// takes the default of four sends, not the timing left from this one.
TEST_F(UpdatePassThroughTest, FirmwareOnIpadProChipset2_FiveSendsOfTwoSeconds) {
    onIpadProWithChipset("2");
    for (int i = 0; i < 9; ++i) reader->reader()->onCommand("8300").noAck();
    facade->sendOTACommand(updateCommand("A1", Dictionary{{"otaAction", "kOtaAction_FirmwareCmd_SendEncFirmware"},
                                                          {"otaData_resendCount", 9},
                                                          {"otaData_resendTimeout", 1.0}}));
    scheduler->runFor(30s);
    auto times = sendTimes("8300");
    ASSERT_EQ(times.size(), 5u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(platform::secondsFromDuration(times[i] - times[i - 1]), 2.0, 0.2) << i;

    main->updateControllerState("test", EmvDevice3_MainController::kState_Idle);
    knownProduct();
    onIpadProWithChipset("2");
    facade->sendOTACommand(updateCommand("B2"));
    scheduler->runFor(40s);
    times = sendTimes("8300");
    ASSERT_EQ(times.size(), 9u);
    EXPECT_NEAR(platform::secondsFromDuration(times[6] - times[5]), 6.0, 0.2);
}

// Chipset 3: the update's device information is kept while ten 512-byte
// probes go out without response, then handed over; writes without response
// stay in use.
TEST_F(UpdatePassThroughTest, DeviceInfoOnIpadProChipset3_TenProbes_ThenKeptAnswerHandedOver) {
    onIpadProWithChipset("3");
    reader->onPayload("8000").answer("0001", 0x00, tlv("DF8629", "01"));
    reader->always("8000").answer("0001", 0x00, {});
    facade->sendOTACommand(Dictionary{{"function", true}, {"getDeviceInfoDOL", "DF8629"}});
    scheduler->runFor(5s);

    const auto sent = taken("8000");
    ASSERT_EQ(sent.size(), 11u);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        const auto asked = SimulatedPayloadCodec::parseTlv(platform::bytesFromHex(sent[i]));
        ASSERT_TRUE(asked.count("DF0A")) << i;
        EXPECT_EQ(asked.at("DF0A"), Bytes(512, 0xD0)) << i;
    }
    ASSERT_EQ(update->responses.size(), 1u);
    EXPECT_EQ(update->responses[0].dictionary("deviceInfoDict_RawTLV").valueOr({}), (Dictionary{{"DF8629", "01"}}));
    const Dictionary autoConfig = tempData().BLEAutoConfigDictionary();
    EXPECT_FALSE(autoConfig.boolean(kAutoConfigRunning).valueOr(true));
    EXPECT_TRUE(autoConfig.boolean(kAutoConfigWithoutResponse).valueOr(false));
    // The probes went out without response.
    std::size_t withoutResponse = 0;
    for (const auto& w : reader->device()->writes())
        if (w.type == platform::BluetoothWriteType::WithoutResponse) ++withoutResponse;
    EXPECT_GE(withoutResponse, 10u);
    EXPECT_TRUE(delegate->named(Op::onReturnDeviceInfo_).empty());
}

// A probe without an answer ends the test: writes without response are marked
// as not working, and the kept answer is still handed over, once.
TEST_F(UpdatePassThroughTest, WriteModeTest_UnansweredProbe_MarksWithoutResponseNotWorking) {
    onIpadProWithChipset("3");
    reader->onPayload("8000").answer("0001", 0x00, tlv("DF8629", "01"));
    for (int i = 0; i < 3; ++i) reader->onPayload("8000").answer("0001", 0x00, {});
    facade->sendOTACommand(Dictionary{{"function", true}});
    scheduler->runFor(10s);

    EXPECT_EQ(taken("8000").size(), 5u);  // the request, three answered probes, one unanswered
    ASSERT_EQ(update->responses.size(), 1u);
    const Dictionary autoConfig = tempData().BLEAutoConfigDictionary();
    EXPECT_FALSE(autoConfig.boolean(kAutoConfigRunning).valueOr(true));
    EXPECT_FALSE(autoConfig.boolean(kAutoConfigWithoutResponse).valueOr(true));
}

// A probe that cannot go out ends the test at once, as an unanswered one does: refused by the send gate while
// the app's request waits (whose answer stays the app's), or on the ZodeRer protocol (60). Either way
// writes go with response from then on and the kept answer is handed over once.
TEST_F(UpdatePassThroughTest, WriteModeTest_ProbeNotSent_EndsAndHandsKeptAnswerOver) {
    const Dictionary kept{{"deviceInfoDict", Dictionary{}}, {"isTlvCommandFormat", true}};
    const auto keep = [&] {
        update->responses.clear();
        tempData().setBLEAutoConfigDictionary(
            Dictionary{{"kEmvDevice3_BLEAutoConfigDictionary_ReturnDeviceInfoResultDict", kept}});
    };
    const auto expectEnded = [&] {
        const Dictionary autoConfig = tempData().BLEAutoConfigDictionary();
        EXPECT_FALSE(autoConfig.boolean(kAutoConfigRunning).valueOr(true));
        EXPECT_FALSE(autoConfig.boolean(kAutoConfigWithoutResponse).valueOr(true));
        EXPECT_EQ(update->responses, std::vector<Dictionary>{kept});
    };
    onIpadProWithChipset("3");
    keep();
    reader->onPayload("8000").answer("0001", 0x00, {});
    facade->getDeviceInfo();
    main->startBLEAutoConfig();
    scheduler->runFor(5s);
    EXPECT_EQ(taken("8000").size(), 1u);
    EXPECT_EQ(delegate->named(Op::onReturnDeviceInfo_).size(), 1u);
    expectEnded();

    keep();
    delegate->calls.clear();
    tempData().setCurrDeviceInfoDictionaryWithKey(kProductKey, "ProductID_OldFW_ZodeRer");
    main->startBLEAutoConfig();
    scheduler->runFor(5s);
    EXPECT_EQ(taken("8000").size(), 1u);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Device not support this function"});
    expectEnded();
}

// Requests that send nothing: no data or data that is not bytes ("Error
// 8300"), none of the three keys, no record, and a reader on the ZodeRer
// protocol, where the update controller uses the ZodeRer form.
TEST_F(UpdatePassThroughTest, UpdateCommandsThatSendNothing) {
    struct Case {
        const char* what;
        Value command;
        std::string product;
        bool logsError8300;
    };
    const std::vector<Case> cases = {
        {"data as text", Value(Dictionary{{"otaData_EmvDevice", "A1B2"}}), "0500ABCD", true},
        {"none of the keys", Value(Dictionary{{"otaAction", "x"}, {"otaData_resendCount", 2}}), "0500ABCD", false},
        {"no record", Value("function"), "0500ABCD", false},
        {"ZodeRer protocol", Value(updateCommand("A1B2")), "ProductID_OldFW_ZodeRer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        debugLines.clear();
        tempData().setCurrDeviceInfoDictionaryWithKey(kProductKey, c.product);
        facade->sendOTACommand(c.command);
        scheduler->runFor(2s);
        EXPECT_TRUE(reader->received().empty());
        EXPECT_EQ(debugMentions("Error 8300"), c.logsError8300);
        EXPECT_TRUE(legacy->calls.empty());
    }
}

// Before the reader is identified the update command waits for Init and then
// goes out with the same record.
TEST_F(UpdatePassThroughTest, UpdateCommandBeforeInit_SentAfterInitWithSameRecord) {
    tempData().setCurrDeviceInfoDictionary({});
    reader->onPayload("50").answer("5001", 0x00, tlv("D3", hexOf("0500ABCD")));
    reader->onPayload("8300").answer("0301", 0x00, tlv("DF8101", "00"));
    facade->sendOTACommand(updateCommand("C0FFEE", Dictionary{{"otaData_resendCount", 2},
                                                              {"otaData_resendTimeout", 8.0}}));
    scheduler->runFor(5s);
    const auto received = reader->received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].channelData.at(0), 0x50);  // Init first
    EXPECT_EQ(taken("8300"), std::vector<std::string>{"C0FFEE"});
    EXPECT_EQ(update->responses.size(), 1u);
}

}  // namespace
}  // namespace facadetest
