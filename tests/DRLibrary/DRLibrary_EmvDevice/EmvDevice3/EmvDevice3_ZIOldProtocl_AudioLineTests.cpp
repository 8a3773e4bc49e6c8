// The ZodIdiza0 legacy controller on the fake audio-jack line with the
// simulated audio reader at its far end: the protocol controller's switch
// binds it, and its frames cross the modem both ways.
#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"
#include "Platform/Audio/Fake/FakeAudioLine.h"
#include "Platform/App/DeviceInfo.h"
#include "Simulators/SimulatedAudioReader.h"
#include "Simulators/SimulatedZodIdizaReader.h"

#include <gtest/gtest.h>

namespace oldtest {
namespace {

using simulators::SimulatedAudioReader;
using simulators::SimulatedReaderCodec;
using simulators::SimulatedZodIdizaReader;
using trovix::CH3_GenericChannelController;

class ZodIdiza0AudioLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        environment = platform::FakeBluetoothEnvironment::install();
        line = platform::FakeAudioLine::install();
        trovix::CH3_AE_AudioController::sharedController()->resetForTesting();
        CH3_GenericChannelController::sharedController()->initAllObject();
        main = EmvDevice3_MainController::sharedController();
        facade = trovix::ZAZezovaController::sharedController();
        facadeDelegate = std::make_shared<facadetest::RecordingFacadeDelegate>();
        facade->setDelegate(facadeDelegate);
        ZI::sharedController()->resetForTesting();
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        platform::DeviceInfo::setCurrent(std::nullopt);
        ZI::sharedController()->resetForTesting();
        CH3_GenericChannelController::sharedController()->stopPlayerAndRecorderAndReset();
        CH3_GenericChannelController::setAudioLinkProvider({});
        trovix::CH3_AE_AudioController::sharedController()->resetForTesting();
        emvtest::resetProtocolControllers();
        platform::FakeAudioLine::uninstall();
        platform::BluetoothCentral::setFactory({});
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<platform::FakeAudioLine> line;
    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<trovix::ZAZezovaController> facade;
    std::shared_ptr<facadetest::RecordingFacadeDelegate> facadeDelegate;
};

// Bound by the switch, the controller's key serial number request reaches the reader as a legacy frame; the
// reader's acknowledgement and answer come back to the controller's decoder.
TEST_F(ZodIdiza0AudioLineTest, GetKsn_OverTheLine_FrameHeardAndAnswerDecoded) {
    auto reader = SimulatedAudioReader::make({0, 7350, true, {}});
    line->setPeer(reader);
    const Bytes ksn = bytesFromHex("FFFF9876543210E00001");
    reader->script()
        .onCommand("2A")
        .noAck()
        .answerRaw(SimulatedReaderCodec::c05Ack(0x2A, 0x00))
        .answerRaw(SimulatedReaderCodec::c05Frame(0x2B, 0x00, ksn));
    ASSERT_TRUE(facade->startAudio());
    scheduler->runFor(50ms);
    main->switchAPITo_ZodIdiza0();
    auto zi = ZI::sharedController();
    auto recorder = std::make_shared<RecordingOldDelegate>();
    zi->setDelegate(recorder);
    ASSERT_TRUE(zi->isPassedCheckingBeforeSendCommand("kCmdSet_getKsn_0x2A"));
    zi->setCommandInFlight("kCmdSet_getKsn_0x2A", Bytes{0x05});
    zi->GenerateCommandUsingTempDataWithIsResendStatus(false);
    scheduler->runFor(1s);
    EXPECT_TRUE(reader->script().scriptDone());
    EXPECT_EQ(trovix::EmvDevice3_ZIOldProtocl_CmdTempData::sharedInstance().currReceivedCmdName(), "kCmdSet_getKsn_0x2B");
    main->switchAPITo_EmvDevice();
}

// Through the facade: a device-information request finds old firmware by the reader's 0x51 answer to Init
// and goes to the ZodIdiza controller, whose requests (device information, the presence probe, a card check
// and a start with data, refused and run again as the plain start) reach the reader as legacy frames with
// the volume byte; the answers, at 7350 Hz, come back to the decoders.
TEST_F(ZodIdiza0AudioLineTest, Facade_ProbeDeviceInfoCardCheckAndFallbackStart_EndToEnd) {
    auto device = platform::DeviceInfo::current();
    device.machineName = "iPhone8,1";  // volume byte 10
    platform::DeviceInfo::setCurrent(device);
    // A reader that takes its time, so that the card is presented after the card wait began.
    simulators::SimulatedReader::Options slow;
    slow.replyDelay = 300ms;
    auto reader = SimulatedAudioReader::make({0, 7350, false, slow});
    line->setPeer(reader);
    const Bytes info = SimulatedZodIdizaReader::deviceInfo({});  // 12 bytes: no key serial numbers
    const std::string emvKsn = "FFFF9876543210E00003";
    auto& s = reader->script();
    SimulatedZodIdizaReader::answerInit(s);
    SimulatedZodIdizaReader::answerDeviceInfo(s, info);
    SimulatedZodIdizaReader::answerKsn(s, SimulatedZodIdizaReader::ksnReply("FFFF9876543210E00001", "FFFF9876543210E00002",
                                                                            emvKsn, "0102030405060708090A0B0C",
                                                                            "11223344556677889900"));
    SimulatedZodIdizaReader::answerDeviceInfo(s, info);
    SimulatedZodIdizaReader::answerCheckCard(s, bytesFromHex("01"));  // a chip card
    SimulatedZodIdizaReader::answerStartWithData(s, false);
    SimulatedZodIdizaReader::answer(s, 0x86, SimulatedZodIdizaReader::kTaken,
                                    {SimulatedZodIdizaReader::frame(0x05, {})});
    auto zi = ZI::sharedController();

    ASSERT_TRUE(facade->startAudio());
    scheduler->runFor(50ms);
    facade->getDeviceInfo();  // Init first: its 0x51 answer tells old firmware
    scheduler->runFor(3s);
    EXPECT_EQ(main->getApiCoreFormat(), 1);
    facade->isDeviceHere();
    scheduler->runFor(3s);
    facade->checkCard(Dictionary{{"checkCardTimeout", 30}});
    scheduler->runFor(3s);
    facade->startEmvWithData(Dictionary{{"terminalTime", "240131235959"}, {"emvOption", 36}});
    scheduler->runFor(3s);

    EXPECT_TRUE(reader->script().scriptDone());
    EXPECT_TRUE(reader->script().unexpectedCommands().empty());
    const auto info0 = facadeDelegate->named(facadetest::Op::onReturnDeviceInfo_);
    ASSERT_EQ(info0.size(), 1u);  // one report, the key serial numbers merged in
    ASSERT_NE(info0[0].args.at(0).ifDictionary(), nullptr);
    EXPECT_EQ(info0[0].args.at(0).ifDictionary()->textOr("emvKsn"), emvKsn);
    EXPECT_EQ(facadeDelegate->named(facadetest::Op::onDeviceHere_).size(), 1u);
    EXPECT_EQ(facadeDelegate->named(facadetest::Op::onReturnCheckCardResult_cardData_).size(), 1u);
    EXPECT_EQ(facadeDelegate->named(facadetest::Op::onRequestSetAmount).size(), 1u);
    // The host's commands as the reader heard them after Init: ID, status, length and payload (CRC-8 left off).
    std::vector<std::string> heard;
    for (const auto& f : reader->script().frames())
        if (f.unstuffed && f.unstuffed->size() > 1)
            heard.push_back(platform::hexFromBytes(Bytes(f.unstuffed->begin(), f.unstuffed->end() - 1)));
    ASSERT_FALSE(heard.empty());
    heard.erase(heard.begin());
    EXPECT_EQ(heard, (std::vector<std::string>{"0800000110", "2A00000110", "0800000110", "7A00000510001E0000",
                                               "870000161000" "18011F173B3B" "0001001E003C000A000F000A0000",
                                               "860000021000"}));
    EXPECT_EQ(facadeDelegate->named(facadetest::Op::onWaitingForCard_).size(), 1u);
    for (const auto& c : facadeDelegate->named(facadetest::Op::onError_errorMessage_))
        ADD_FAILURE() << (c.args.at(1).ifText() ? *c.args.at(1).ifText() : std::string("?"));
}

// A chip sale through the facade on old firmware: the start, the amount the reader asks for, the application
// chosen from its numbered list, the PIN, the online request joined from blocks and the online result answered
// by the transaction result; then a swiped card's track data from a card check.
TEST_F(ZodIdiza0AudioLineTest, Facade_ChipSaleAndSwipe_EndToEnd) {
    auto reader = SimulatedAudioReader::make({0, 7350, false, {}});
    line->setPeer(reader);
    using R = SimulatedZodIdizaReader;
    auto& s = reader->script();
    R::answerInit(s);
    R::answerDeviceInfo(s, R::deviceInfo({}));
    R::answerKsn(s, R::ksnReply("FFFF9876543210E00001", "FFFF9876543210E00002", "FFFF9876543210E00003",
                                "0102030405060708090A0B0C", "11223344556677889900"));
    R::answer(s, 0x86, R::kTaken, {R::frame(0x05, {})});
    // The application list: block 1 holds the count, each further block one name.
    R::answer(s, 0x04, R::kTaken,
              {R::frame(0x07, {0x03, 0x01}), R::frame(0x07, {0x03, 0x02, 'V', 'I', 'S', 'A'}),
               R::frame(0x07, {0x03, 0x03, 'M', 'C', 0x00})});
    R::answer(s, 0x06, R::kTaken, {R::frame(0x0B, {})});
    const Bytes online = bytesFromHex("9F02060000000001005F2A0208409F2701805A0847617300000000104F07A0000000031010");
    R::answer(s, 0x0A, R::kTaken, R::blocks(0x0F, online, 16));
    R::answer(s, 0x12, R::kTaken, {R::frame(0x11, Bytes{0x00, 0x55})});
    Bytes swipe{0x04};
    const Bytes track = R::trackPacket({{"C4", "3437363137332A2A2A2A2A2A30303130"}, {"C0", "FFFF9876543210E00002"}});
    swipe.insert(swipe.end(), track.begin(), track.end());
    R::answerCheckCard(s, swipe);

    ASSERT_TRUE(facade->startAudio());
    scheduler->runFor(50ms);
    facade->getDeviceInfo();
    scheduler->runFor(3s);
    ASSERT_EQ(main->getApiCoreFormat(), 1);
    facade->startEmv(0);
    scheduler->runFor(3s);
    ASSERT_EQ(facadeDelegate->named(facadetest::Op::onRequestSetAmount).size(), 1u);
    ASSERT_TRUE(facade->setAmount(Dictionary{{"amount", "1.00"}, {"transactionType", 0}, {"currencyCode", "840"}}));
    scheduler->runFor(3s);
    const auto apps = facadeDelegate->named(facadetest::Op::onRequestSelectApplication_);
    ASSERT_EQ(apps.size(), 1u);
    ASSERT_NE(apps[0].args.at(0).ifArray(), nullptr);
    EXPECT_EQ(*apps[0].args.at(0).ifArray(), (platform::Array{Value("VISA"), Value("MC")}));
    facade->selectApplication(1);
    scheduler->runFor(3s);
    facade->sendPinEntryResult("1234");
    scheduler->runFor(3s);
    const auto requests = facadeDelegate->named(facadetest::Op::onRequestOnlineProcess_);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_NE(requests[0].args.at(0).ifText(), nullptr);
    EXPECT_EQ(*requests[0].args.at(0).ifText(), platform::hexFromBytes(online));
    facade->sendOnlineProcessResult("8A023030");
    scheduler->runFor(3s);
    const auto outcome = facadeDelegate->named(facadetest::Op::onReturnTransactionResult_);
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0].args.at(0), Value(static_cast<unsigned>(trovix::ZAZezovaTransactionResult_Approved)));
    facade->checkCard(Dictionary{{"checkCardTimeout", 30}});
    scheduler->runFor(3s);

    EXPECT_TRUE(reader->script().scriptDone());
    EXPECT_TRUE(reader->script().unexpectedCommands().empty());
    const auto swiped = facadeDelegate->named(facadetest::Op::onReturnCheckCardResult_cardData_);
    ASSERT_EQ(swiped.size(), 1u);
    ASSERT_NE(swiped[0].args.at(1).ifDictionary(), nullptr);
    EXPECT_EQ(swiped[0].args.at(1).ifDictionary()->textOr("maskedPAN"), "476173******0010");
    std::vector<std::string> heard;
    for (const auto& f : reader->script().frames())
        if (f.unstuffed && f.unstuffed->size() > 1)
            heard.push_back(platform::hexFromBytes(Bytes(f.unstuffed->begin(), f.unstuffed->end() - 1)));
    ASSERT_GE(heard.size(), 6u);
    heard.erase(heard.begin(), heard.begin() + 3);  // Init, device information, KSN
    EXPECT_EQ(heard, (std::vector<std::string>{"860000021000", "0400000F000000000100000000000000084004", "0600000102",
                                               "0A00000401020304", "120000048A023030", "7A00000510001E0000"}));
    for (const auto& c : facadeDelegate->named(facadetest::Op::onError_errorMessage_))
        ADD_FAILURE() << (c.args.at(1).ifText() ? *c.args.at(1).ifText() : std::string("?"));
}

}  // namespace
}  // namespace oldtest
