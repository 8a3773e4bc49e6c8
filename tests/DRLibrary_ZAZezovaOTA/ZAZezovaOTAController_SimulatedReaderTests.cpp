// The reader steps against the simulated reader's update side, in both
// command forms: the reader takes our commands with its own decoding and
// answers with its own encoding; a facade double stands where the protocol
// controller hands commands and replies across.
#include "DRLibrary_ZAZezovaOTA/OTAControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"
#include "Simulators/SimulatedUpdateReader.h"

namespace {

using namespace otatest;
namespace ota = trovix::ota;
using platform::Bytes;
using simulators::SimulatedUpdateReader;

trovix::derovOTA_UtilityController& util() { return trovix::derovOTA_UtilityController::sharedInstance(); }

// Hands each command to the simulated reader and its reply back, as the protocol controller does.
class ReaderFacade : public RecordingOTAFacade {
public:
    // The base class records the command before any answer is looked up, so a command that the
    // reader leaves unanswered still counts in the recorded list. The payload key then picks the
    // form: bytes under otaData_EmvDevice go to the TLV decoder, hex text under otaData_ZR0 to the
    // one-byte decoder. A command with neither key is recorded and gets no reply.
    void sendOTACommand(const Value& command) override {
        RecordingOTAFacade::sendOTACommand(command);
        // The result is dereferenced unchecked, so each command handed to this double has to be a
        // dictionary.
        const Dictionary c = *command.ifDictionary();
        auto controller = ZAZezovaOTAController::sharedController();
        if (const auto tlv = c.bytes("otaData_EmvDevice").optional()) {
            if (const auto reply = reader->answerTlv(*tlv))
                controller->receiveOTAResponse(Dictionary{
                    {"otaDict_EmvDevice", Value(util().decodeTlv(util().nsDataToHexString(*reply)))},
                    {"isTlvCommandFormat", Value(true)}});
        } else if (const auto text = c.text("otaData_ZR0").optional()) {
            // The older form travels as hex text on the way out but comes back as raw bytes. The
            // TLV branch above differs: its reply is turned into hex and decoded to a dictionary
            // of tags first. An empty optional from the reader means silence, and then the
            // controller is not called at all.
            if (const auto reply = reader->answerOneByte(util().hexStringToBytes(*text)))
                controller->receiveOTAResponse(
                    Dictionary{{"otaData_ZR0", Value(*reply)}, {"isTlvCommandFormat", Value(false)}});
        }
    }
    // Read afresh at each command, so a test can put in a new reader between passes and the next
    // command already goes to it.
    std::shared_ptr<SimulatedUpdateReader> reader = std::make_shared<SimulatedUpdateReader>();
};

class OTASimulatedReaderTest : public OTAControllerFixture {
protected:
    // The base fixture comes first because the facade and observer are set on the controller it
    // provides. The closing settle lets work started by the binding finish before a test begins to
    // count steps.
    void SetUp() override {
        OTAControllerFixture::SetUp();
        readerFacade = std::make_shared<ReaderFacade>();
        ASSERT_TRUE(controller->setZAZezovaController(readerFacade));
        // A certificate is a list of blocks. The first one has two, A1A2 and A3, so a full read
        // has to join them to A1A2A3; the second has the single block B1 and covers the move to
        // the next certificate.
        reader().caCertificates = {{Bytes{0xA1, 0xA2}, Bytes{0xA3}}, {Bytes{0xB1}}};
        reader().terminalCertificate = {Bytes{0xC1}, Bytes{0xC2}};
        // Count and fill value: 16 bytes of 0x11 read back as 32 hex digits "1", and the 8 bytes
        // of 0x22 below as 16 digits "2".
        reader().keys.encRkek = Bytes(16, 0x11);
        reader().keys.encRkekHash = Bytes(8, 0x22);
        controller->setStepCompletedObserver([this](const std::string& a, const std::optional<std::string>&) { done.push_back(a); });
        settle();
    }
    void TearDown() override {
        // The observer holds a bare pointer to this fixture, so it has to be gone before the
        // fixture is. Clearing it ahead of the base teardown also keeps steps that end during that
        // teardown out of the list.
        controller->setStepCompletedObserver(nullptr);
        OTAControllerFixture::TearDown();
    }
    SimulatedUpdateReader& reader() { return *readerFacade->reader; }
    // Stands in for what the device-information step and the sequencer would have left behind. The
    // older form needs the current operation code as well: it goes with the image dictionary the
    // firmware step reads, here the ST code with the STFW dictionary.
    void begin(bool tlv) {
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(tlv);
        controller->addOrUpdateCompleteActionData(ota::kKey_UserOtaOperationCode,
                                                  Value(std::string(ota::kOtaOperation_UpdateFirmware_UserSelected)));
        if (!tlv)
            controller->addOrUpdateCompleteActionData(ota::kKey_CurrentOtaOperationCode,
                                                      Value(std::string(ota::kOtaOperation_UpdateFirmware_ZR0_ST)));
    }
    // A missing entry reads as an empty string, so a read that stored nothing fails its comparison
    // instead of stopping the test.
    std::string stored(const char* key) { return controller->completeActionDataDict().text(key).valueOr(""); }
    std::shared_ptr<ReaderFacade> readerFacade;
    std::vector<std::string> done;
};

// The certificate and key reads of one update, both forms: each read ends done with what the reader holds.
TEST_F(OTASimulatedReaderTest, Reads_BothForms_StoreWhatReaderHolds) {
    for (const bool tlv : {true, false}) {
        SCOPED_TRACE(tlv);
        done.clear();
        begin(tlv);
        controller->OtaAction_FirmwareCmd_ChangeToAcquirerMode();
        settle();
        EXPECT_EQ(reader().mode(), 1);
        controller->OtaAction_FirmwareCmd_GetNumOfCACert();
        settle();
        // Certificates count from 1, as in the stored names ending in _01 and _02. The count read
        // just before has to be in place, because the certificate step goes on to the next index
        // by itself until that many are stored; one call therefore fetches both.
        controller->setTempDataIndex(1);
        controller->OtaAction_FirmwareCmd_GetCACert(true);
        settle();
        controller->OtaAction_FirmwareCmd_GetTerminalCert(true);
        settle();
        if (tlv) {
            controller->OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash();
            settle();
        } else {
            // The older form reads the key and its hash as two steps where the TLV form gets both
            // from one command. That is the difference between the five and six finished steps
            // expected below: mode, count, CA certificates and terminal certificate, then one or
            // two key reads.
            controller->OtaAction_ZR0FwCmd_GetEncRKEK(true);
            settle();
            controller->OtaAction_ZR0FwCmd_GetEncRKEKHash(true);
            settle();
        }
        EXPECT_EQ(done.size(), tlv ? 5u : 6u);
        EXPECT_TRUE(delegate->calls.empty()) << (delegate->calls.empty() ? "" : delegate->calls[0].message);
        EXPECT_EQ(stored("FwData_CACert_01"), "A1A2A3");
        EXPECT_EQ(stored("FwData_CACert_02"), "B1");
        EXPECT_EQ(stored("FwData_TerminalCert"), "C1C2");
        EXPECT_EQ(stored("FwData_EncRKEK"), std::string(32, '1'));
        EXPECT_EQ(stored("FwData_EncRKEKHash"), std::string(16, '2'));
        clearOperation();
    }
}

// An image goes block by block until the reader has all of it, at the right offsets, in both forms.
TEST_F(OTASimulatedReaderTest, SendEncFirmware_BothForms_ReaderGetsWholeImage) {
    for (const bool tlv : {true, false}) {
        SCOPED_TRACE(tlv);
        done.clear();
        // A new reader for each pass, so that its block list holds this pass's image and nothing
        // from the form before.
        readerFacade->reader = std::make_shared<SimulatedUpdateReader>();
        begin(tlv);
        // Both sizes need three blocks with a short last one: 1025 is 512 + 512 + 1 in the TLV
        // form, and 600 is 256 + 256 + 88 in the older form.
        Bytes image(tlv ? 1025 : 600);
        // Stored as bytes, the pattern repeats every 256 positions, so two full blocks hold the
        // same content. Swapped blocks would still join to the right image; the offset check in
        // the loop below is what proves their order.
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
        const std::string hex = util().nsDataToHexString(image);
        // One dictionary serves both forms under different names. The 48 zeros are three block
        // MACs of 16 hex digits, one for each TLV block, and the start address 4000 hex is where
        // the older form's offsets begin.
        controller->addOrUpdateCompleteActionData(
            tlv ? "kWsData_EncFwDict_CmdP1_FWorSetting" : "kWsData_EncFwDict_CmdP0_STFW",
            Value(Dictionary{{"WsData_EncFW", Value(hex)},
                             {"WsData_FWBlockMAC", Value(std::string(48, '0'))},
                             {"WsData_FWType", Value("4")},
                             {"WsData_FWStartAddress", Value("00004000")}}));
        // One call is enough: the facade answers each block, and each good answer makes the step
        // send the next one until the image is used up.
        controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
        settle();
        EXPECT_EQ(done, (std::vector<std::string>{"kOtaAction_FirmwareCmd_SendEncFirmware"}));
        const auto& blocks = reader().imageBlocks();
        ASSERT_EQ(blocks.size(), 3u);
        Bytes joined;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // TLV offsets count from the start of the image: 0, 512, 1024. Older-form offsets
            // include the start address: 0x4000, 0x4100, 0x4200.
            EXPECT_EQ(blocks[i].offset, tlv ? i * 512 : 0x4000 + i * 256) << i;
            joined.insert(joined.end(), blocks[i].data.begin(), blocks[i].data.end());
        }
        EXPECT_EQ(joined.size(), image.size());
        EXPECT_EQ(joined, image);
        clearOperation();
    }
}

// A reader that skips a certificate block, or answers the mode command without its mode, ends the operation.
TEST_F(OTASimulatedReaderTest, Faults_SkippedBlockOrWrongAnswer_EndOperation) {
    struct Case {
        bool tlv;
        std::function<void(SimulatedUpdateReader&)> fault;
        std::function<void(ZAZezovaOTAController&)> step;
        unsigned result;
        const char* message;
    };
    // In the first row the controller expects block 2 and reports that number when another
    // arrives. In the second the reply holds the code 0C51 but no DF73 item, so no mode is given.
    // In the third the mode is given in the last byte, but it is 00 where acquirer mode needs 01.
    const Case cases[] = {
        {false, [](auto& r) { r.skipCertificateBlock(2); r.caCertificates = {{Bytes{1}, Bytes{2}, Bytes{3}}}; },
         [](auto& c) {
             c.setTempDataIndex(1);
             c.OtaAction_FirmwareCmd_GetCACert(true);
         },
         trovix::ZAZezovaOTAResult_DeviceCommError, "Device response error (missing block 2)."},
        {true, [](auto& r) { r.replyInstead("8C50", Bytes{0xDF, 0x30, 0x02, 0x0C, 0x51}); },
         [](auto& c) { c.OtaAction_FirmwareCmd_ChangeToAcquirerMode(); }, trovix::ZAZezovaOTAResult_Failed,
         "Device cannot support OTA. (0C51)"},
        {false, [](auto& r) { r.replyInstead("B000", Bytes{0xB0, 0x01, 0x01, 0x01, 0x01, 0x00}); },
         [](auto& c) { c.OtaAction_FirmwareCmd_ChangeToAcquirerMode(); }, trovix::ZAZezovaOTAResult_DeviceCommError,
         "Failed to change to acquirer mode."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        delegate->calls.clear();
        // The reader is replaced before the fault is set; the other way round the fault would go
        // to the reader being dropped. The recorded calls are emptied too, so that the count of
        // one below belongs to this row.
        readerFacade->reader = std::make_shared<SimulatedUpdateReader>();
        k.fault(reader());
        begin(k.tlv);
        k.step(*controller);
        settle();
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].result, k.result);
        EXPECT_EQ(delegate->calls[0].message, k.message);
    }
}

// A silent reader leaves the step waiting: nothing is reported until its timer.
TEST_F(OTASimulatedReaderTest, Silence_StepWaits_NothingReported) {
    reader().silence("8C90");
    begin(true);
    controller->OtaAction_FirmwareCmd_GetNumOfCACert();
    settle();
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(delegate->calls.empty());
    // One recorded command shows that the step did send its request and that the silence is the
    // reader's. It also shows that no second command went out while waiting.
    EXPECT_EQ(readerFacade->commands.size(), 1u);
}

}  // namespace

#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"

namespace {

using otatest::Dictionary;
using otatest::Value;
using simulators::SimulatedUpdateReader;

// The real stack: the update controller bound to the driver's facade, the
// simulated Bluetooth LE reader answering its update commands.
class OTALinkedReaderTest : public facadetest::LinkedFacadeFixture {
protected:
    // The base fixture has to run first, since the facade, the simulated reader and the scheduler
    // used here come from it. The update commands are attached to that reader before the scheduler
    // runs, so it can answer them from the first step on.
    void SetUp() override {
        LinkedFacadeFixture::SetUp();
        controller = trovix::ZAZezovaOTAController::sharedController();
        ASSERT_TRUE(controller->setZAZezovaController(facade));
        updateReader->attachTo(*reader);
        controller->setStepCompletedObserver(
            [this](const std::string& a, const std::optional<std::string>&) { done.push_back(a); });
        scheduler->runUntilIdle();
    }
    // The controller is shared and outlives the test, so the order matters. The observer goes
    // first, then the operation is stopped and the scheduler emptied, and then a recording double
    // takes the place of the driver's facade before the base class takes its stack down. The
    // command form lives in another shared object and is put back by hand.
    void TearDown() override {
        controller->setStepCompletedObserver(nullptr);
        controller->instantStopOtaAction();
        scheduler->runUntilIdle();
        controller->setZAZezovaController(std::make_shared<otatest::RecordingOTAFacade>(
            otatest::RecordingOTAFacade::Operations{trovix::ZAZezovaOTAControllerFacade::Operation::validateZAZezovaController,
                                                    trovix::ZAZezovaOTAControllerFacade::Operation::setOTAController}));
        trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(false);
        LinkedFacadeFixture::TearDown();
    }
    std::shared_ptr<trovix::ZAZezovaOTAController> controller;
    std::shared_ptr<SimulatedUpdateReader> updateReader = std::make_shared<SimulatedUpdateReader>();
    std::vector<std::string> done;
};

// Mode change and a 1,025-byte image over the link: the reader takes each 8300 command and its 0301 answer ends the step.
TEST_F(OTALinkedReaderTest, Steps_OverLink_ReaderAnswersEndSteps) {
    // No device-information step runs here, so the command form that its reply would have set is
    // given directly.
    trovix::derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(true);
    controller->addOrUpdateCompleteActionData(trovix::ota::kKey_UserOtaOperationCode,
                                              Value(std::string(trovix::ota::kOtaOperation_UpdateFirmware_UserSelected)));
    controller->OtaAction_FirmwareCmd_ChangeToAcquirerMode();
    scheduler->runFor(std::chrono::seconds(2));
    EXPECT_EQ(updateReader->mode(), 1);
    EXPECT_EQ(done, (std::vector<std::string>{"kOtaAction_FirmwareCmd_ChangeToAcquirerMode"}));

    platform::Bytes image(1025);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3);
    controller->addOrUpdateCompleteActionData(
        "kWsData_EncFwDict_CmdP1_FWorSetting",
        Value(Dictionary{{"WsData_EncFW", Value(platform::hexFromBytes(image))},
                         {"WsData_FWBlockMAC", Value(std::string(48, '0'))},
                         {"WsData_FWType", Value("4")}}));
    // A reader that takes command blocks of 1 KB: each image block goes in one
    // frame (the simulated reader acknowledges every frame as block 0 of 0).
    emvtest::tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", 1024);
    controller->OtaAction_FirmwareCmd_SendEncFirmware(true);
    scheduler->runFor(std::chrono::seconds(5));
    ASSERT_EQ(updateReader->imageBlocks().size(), 3u);
    platform::Bytes joined;
    for (const auto& b : updateReader->imageBlocks()) joined.insert(joined.end(), b.data.begin(), b.data.end());
    EXPECT_EQ(joined, image);
    EXPECT_EQ(done.back(), "kOtaAction_FirmwareCmd_SendEncFirmware");
}

}  // namespace

#include "DRLibrary_ZAZezovaOTA/OTAFlowTestSupport.h"

namespace {

// A whole remote firmware update over the real stack: the driver's facade and protocol controller carry every
// reader step over Bluetooth LE to the simulated reader, the loopback service answers every web step.
TEST_F(OTALinkedReaderTest, RemoteFirmware_OverLink_WholeUpdate) {
    using otatest::Reply;
    // Declared ahead of the restore object, so it is still alive when that object's destructor
    // takes the delegate off the controller.
    auto recorder = std::make_shared<otatest::RecordingOTADelegate>();
    controller->setDelegate(recorder);
    controller->setStepCompletedObserver(nullptr);
    // Puts the settings back also when an assertion ends the test early.
    struct Restore {
        // A failed ASSERT returns from the test body, and locals are still destroyed on that path.
        // The shared controller, the service address and the current network objects are thus
        // reset before TearDown runs.
        ~Restore() {
            trovix::ZAZezovaOTAController::sharedController()->setDelegate(nullptr);
            trovix::derovOTA_WebserviceController::sharedInstance().setObjUrl(std::nullopt);
            platform::HttpClient::setCurrent(nullptr);
            platform::Reachability::setCurrent(nullptr);
        }
    } restore;
    auto reachability = std::make_shared<platform::FakeReachability>();
    reachability->setDefaultFlags({true, false});
    platform::Reachability::setCurrent(reachability);
    simulators::SimulatedTerminalManagement service;
    platform::CurlHttpClient::Settings settings;
    // The loopback service presents its own certificate, so the client must be told to accept it,
    // and this has to happen before the client is built from these settings.
    settings.trustedCertificates = service.trustedCertificatePem();
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
    ASSERT_TRUE(controller->setOTAServerURLWithResult(service.baseURL()));

    updateReader->caCertificates = {{platform::Bytes{0xA1}}};
    updateReader->terminalCertificate = {platform::Bytes{0xC1}};
    updateReader->keys.encRkek = platform::Bytes(16, 0x11);
    updateReader->keys.encRkekHash = platform::Bytes(8, 0x22);
    updateReader->keys.encK1 = platform::Bytes(16, 0x33);
    reader->onPayload("8000").answer("0001", 0x00, emvtest::tlv("DF8237", "3830"));
    // 1024 bytes make exactly two TLV blocks with no short one at the end. The service values
    // below agree with that: the size 00000400 is 1024 in hex, and the 32 zeros after the bar are
    // two block MACs of 16 digits each.
    platform::Bytes image(1024);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 5);
    service.onMethod("Login", Reply::members({{"LoginToken", "LT"}}));
    service.onMethod("CreateNewSession", Reply::members({{"SessionID", "S-1"}}));
    service.onMethod("GetToken", Reply::members({{"FirmwareToken", "FT"}, {"FirmwareVersion", "9.9"}}));
    service.onMethod("AuthenticateTerminal", Reply::members({{"EncK1", "AA"}, {"SignedHashEncK1", "BB"}}));
    service.onMethod("ExchangeK1", Reply::members({{"RKEKKCV", "A1B2C3"}}));
    service.onMethod("UpdateFirmware2",
                     Reply::members({{"EncFW", platform::hexFromBytes(image) + "|" + std::string(32, '0')},
                                     {"EncTPEK", std::string(32, '1')}, {"TPEKKCV", "111111"},
                                     {"EncTMACK", std::string(32, '2')}, {"TMACKKCV", "222222"}, {"FWType", "4"},
                                     {"FWSize", "00000400"}, {"FWMAC", "0102030405060708"}}));
    emvtest::tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", 1024);
    controller->startRemoteFirmwareUpdateWithData(otatest::credentials());
    // Runs the scheduler second by second until the delegate hears of an end. The limit of 600
    // rounds turns an update that hangs into a failed count below rather than a test that does not
    // return.
    for (int i = 0; i < 600 && recorder->calls.empty(); ++i) scheduler->runFor(std::chrono::seconds(1));

    // The message is built when the count is wrong, which includes no call at all, hence the test
    // for an empty list before the first entry is read.
    ASSERT_EQ(recorder->calls.size(), 1u) << (recorder->calls.empty() ? "" : recorder->calls[0].message);
    EXPECT_EQ(recorder->calls[0].result, 0u) << recorder->calls[0].message;
    EXPECT_EQ(recorder->calls[0].message, "Update success");
    platform::Bytes joined;
    for (const auto& b : updateReader->imageBlocks()) joined.insert(joined.end(), b.data.begin(), b.data.end());
    EXPECT_EQ(joined, image);
    // 8C86 is the sign command, so the last update command the reader took came after all image
    // blocks.
    EXPECT_EQ(updateReader->steps().back(), "8C86");
}

}  // namespace
