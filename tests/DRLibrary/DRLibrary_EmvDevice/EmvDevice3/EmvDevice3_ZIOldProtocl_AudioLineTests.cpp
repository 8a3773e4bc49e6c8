// The ZodIdiza0 legacy controller on the fake audio-jack line with the
// simulated audio reader at its far end: the protocol controller's switch
// binds it, and its frames cross the modem both ways.
#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"
#include "Platform/Audio/Fake/FakeAudioLine.h"
#include "Simulators/SimulatedAudioReader.h"

#include <gtest/gtest.h>

namespace oldtest {
namespace {

using simulators::SimulatedAudioReader;
using simulators::SimulatedReaderCodec;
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

}  // namespace
}  // namespace oldtest
