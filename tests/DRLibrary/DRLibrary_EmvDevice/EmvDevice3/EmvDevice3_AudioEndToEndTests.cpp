#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "Platform/Audio/Fake/FakeAudioLine.h"
#include "Platform/Audio/Fake/FakeAudioSession.h"
#include "Simulators/SimulatedAudioReader.h"
#include "Simulators/SimulatedDeviceInformation.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using facadetest::Op;
using facadetest::RecordingFacadeDelegate;
using platform::Bytes;
using platform::bytesFromHex;
using platform::Dictionary;
using simulators::SimulatedAudioModem;
using simulators::SimulatedAudioReader;
using simulators::SimulatedReaderCodec;
using trovix::CH3_GenericChannelController;
using trovix::EmvDevice3_MainController;
using trovix::ZAZezovaController;

const Bytes kInitResultTlv = bytesFromHex("D30430353030");  // product "0500"

Bytes deviceInfoTlv() {
    return simulators::SimulatedDeviceInformation::tlvData(simulators::SimulatedDeviceInformation::standardTags());
}

// The facade and the protocol controller over the audio jack, as a host app
// has them: no audio link installed beforehand, the fake loopback line as
// the process's sound device, the simulated reader at its far end, all in
// virtual time.
class AudioControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        environment = platform::FakeBluetoothEnvironment::install();
        line = platform::FakeAudioLine::install();
        trovix::CH3_AE_AudioController::sharedController()->resetForTesting();
        // A channel controller an earlier test made may hold that test's
        // audio link: made anew without one, as a fresh process has it.
        CH3_GenericChannelController::sharedController()->initAllObject();
        main = EmvDevice3_MainController::sharedController();
        facade = ZAZezovaController::sharedController();
        delegate = std::make_shared<RecordingFacadeDelegate>();
        facade->setDelegate(delegate);
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        CH3_GenericChannelController::sharedController()->stopPlayerAndRecorderAndReset();
        CH3_GenericChannelController::setAudioLinkProvider({});
        trovix::CH3_AE_AudioController::sharedController()->resetForTesting();
        emvtest::resetProtocolControllers();
        platform::FakeAudioLine::uninstall();
        platform::BluetoothCentral::setFactory({});
    }

    std::shared_ptr<SimulatedAudioReader> reader(double answerRate) {
        auto r = SimulatedAudioReader::make({0, answerRate, false, {}});
        line->setPeer(r);
        return r;
    }

    // A presence probe that waits for Init, as the send gate defers one.
    void deferToneProbe() {
        trovix::EmvDevice3_CmdTempData::sharedInstance().updateOutCmdDictionary([](Dictionary& d) {
            d.set("kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType", "isDeviceHere");
        });
        EXPECT_FALSE(main->isAllowToSendCommand("HostCmd_IsDeviceHere_Freq_9000and5000", "getDeviceInfo_Internal",
                                                std::nullopt));
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<platform::FakeAudioLine> line;
    std::shared_ptr<EmvDevice3_MainController> main;
    std::shared_ptr<ZAZezovaController> facade;
    std::shared_ptr<RecordingFacadeDelegate> delegate;
};

}  // namespace

// The host app starts audio through the facade; a device-information request before the reader is known
// sends Init at 3,000 bit/s, the Init result returns at 7,350, the request replayed after it leaves as
// symbols at 11,025 and its answer reaches the facade's delegate; stopping audio stops the line.
TEST_F(AudioControllerTest, GetDeviceInfo_AudioFromFacade_InitAt3000ThenCommandAt11025) {
    auto r = reader(7350);
    r->script().onCommand("50").noAck().answer(SimulatedReaderCodec::payloadCommand("5001", kInitResultTlv));
    r->script().onCommand("8000").noAck().answer(SimulatedReaderCodec::payloadCommand("0001", deviceInfoTlv()));

    ASSERT_TRUE(facade->startAudio());
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_Audio);
    scheduler->runFor(50ms);
    EXPECT_TRUE(line->isRunning());
    facade->getDeviceInfo();
    scheduler->runFor(3s);

    EXPECT_TRUE(r->script().scriptDone());
    const auto forms = r->forms();
    ASSERT_GE(forms.size(), 2u);
    EXPECT_EQ(forms[0], SimulatedAudioModem::Form::SquareWave);  // Init, legacy frame
    EXPECT_EQ(forms[1], SimulatedAudioModem::Form::Symbols);     // the replayed request
    const auto commands = r->script().commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(SimulatedReaderCodec::payloadCommandId(commands.back().channelData), "8000");
    EXPECT_EQ(CH3_GenericChannelController::sharedController()->receivedFrequency(), 7350);
    const auto info = delegate->named(Op::onReturnDeviceInfo_);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(info[0].onMainQueue);
    EXPECT_TRUE(delegate->named(Op::onError_errorMessage_).empty());

    facade->stopAudio();
    scheduler->runFor(100ms);
    EXPECT_FALSE(line->isRunning());
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_None);
}

// The commands after Init follow the reader's rate: a reader answering at 4,000 bit/s is sent to at
// 3,000 (square wave), not at 11,025.
TEST_F(AudioControllerTest, SendRate_ReaderAnswersAt4000_CommandsAt3000) {
    auto r = reader(4000);
    r->script().onCommand("50").noAck().answer(SimulatedReaderCodec::payloadCommand("5001", kInitResultTlv));
    r->script().onCommand("8000").noAck().answer(SimulatedReaderCodec::payloadCommand("0001", deviceInfoTlv()));
    ASSERT_TRUE(main->startAudio());
    main->getDeviceInfo();
    scheduler->runFor(3s);

    EXPECT_TRUE(r->script().scriptDone());
    EXPECT_EQ(r->forms(), (std::vector<SimulatedAudioModem::Form>{SimulatedAudioModem::Form::SquareWave,
                                                                  SimulatedAudioModem::Form::SquareWave}));
    EXPECT_EQ(CH3_GenericChannelController::sharedController()->getOutputFrequency(), 3000);
    EXPECT_EQ(delegate->named(Op::onReturnDeviceInfo_).size(), 1u);
}

// At 7,350 bit/s a command that had to be sent again goes at 3,000 from its resend on, and so does the
// next command.
TEST_F(AudioControllerTest, SendRate_ResendAt7350_LowRateFromThen) {
    using Form = SimulatedAudioModem::Form;
    auto r = reader(7350);
    r->script().onCommand("50").noAck().answer(SimulatedReaderCodec::payloadCommand("5001", kInitResultTlv));
    r->script().onCommand("8000").noAck().answer(SimulatedReaderCodec::payloadCommand("0001", deviceInfoTlv()),
                                                 simulators::SimulatedReader::Delivery::none());
    r->script().onCommand("8000").noAck().answer(SimulatedReaderCodec::payloadCommand("0001", deviceInfoTlv()));
    r->script().onCommand("8000").noAck().answer(SimulatedReaderCodec::payloadCommand("0001", deviceInfoTlv()));
    ASSERT_TRUE(main->startAudio());
    main->getDeviceInfo();
    scheduler->runFor(5s);
    EXPECT_EQ(delegate->named(Op::onReturnDeviceInfo_).size(), 1u);
    main->getDeviceInfo();
    scheduler->runFor(2s);

    EXPECT_TRUE(r->script().scriptDone());
    EXPECT_EQ(r->forms(), (std::vector<Form>{Form::SquareWave, Form::Symbols, Form::SquareWave, Form::SquareWave}));
    EXPECT_EQ(delegate->named(Op::onReturnDeviceInfo_).size(), 2u);
    EXPECT_TRUE(delegate->named(Op::onError_errorMessage_).empty());
}

// A presence probe deferred until the reader is known plays 9,000 Hz for 0.8 s and 5,000 Hz for 0.1 s in
// place of Init; a reader that answers the tones with its Init result (at 2,000 bit/s) is here, and the
// next request is sent as a command.
TEST_F(AudioControllerTest, ToneProbe_ReaderAnswers_DeviceHere) {
    auto r = reader(2000);
    r->answerTones(SimulatedReaderCodec::payloadCommand("5001", kInitResultTlv));
    ASSERT_TRUE(main->startAudio());
    deferToneProbe();
    scheduler->runFor(4s);

    const auto tones = r->tones();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].frequency, 9000);
    EXPECT_NEAR(tones[0].seconds, 0.8, 0.02);
    EXPECT_EQ(tones[1].frequency, 5000);
    EXPECT_NEAR(tones[1].seconds, 0.1, 0.02);
    EXPECT_TRUE(r->heard().empty());  // no Init frame went out
    EXPECT_EQ(CH3_GenericChannelController::sharedController()->receivedFrequency(), 2000);
    const auto here = delegate->named(Op::onDeviceHere_);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_TRUE(here[0].args[0].ifBool() && *here[0].args[0].ifBool());

    // The probe stays recorded as the call that waited for Init, but only Init gives way to the tones:
    // the next request goes out as its command.
    main->getDeviceInfo();
    scheduler->runFor(1s);
    EXPECT_EQ(r->tones().size(), 2u);
    const auto commands = r->script().commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(SimulatedReaderCodec::payloadCommandId(commands[0].channelData), "8000");
}

// A reader that stays silent after the tones is reported absent once the probe's one period has passed,
// and nothing is sent again.
TEST_F(AudioControllerTest, ToneProbe_NoAnswer_DeviceNotHereAfterOnePeriod) {
    auto r = reader(2000);
    ASSERT_TRUE(main->startAudio());
    deferToneProbe();
    scheduler->runFor(1800ms);
    EXPECT_TRUE(delegate->named(Op::onDeviceHere_).empty());
    scheduler->runFor(2s);

    const auto here = delegate->named(Op::onDeviceHere_);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_TRUE(here[0].args[0].ifBool() && !*here[0].args[0].ifBool());
    EXPECT_EQ(r->tones().size(), 2u);
    EXPECT_TRUE(r->heard().empty());
}

// The session's reports come up as the Part's link events: an interruption reaches the delegate as
// onAudioInterrupted; a start while another app holds the audio fails with error 14 and leaves no mode.
TEST_F(AudioControllerTest, SessionEvents_InterruptionAndOtherAudio_FacadeCallbacks) {
    ASSERT_TRUE(facade->startAudio());
    scheduler->runFor(50ms);
    line->session().beginInterruption();
    scheduler->runFor(50ms);
    EXPECT_EQ(delegate->named(Op::onAudioInterrupted).size(), 1u);
    EXPECT_FALSE(line->isRunning());
    facade->stopAudio();
    scheduler->runUntilIdle();
    line->session().endInterruption();
    scheduler->runUntilIdle();

    delegate->calls.clear();
    line->session().setOtherAudioPlaying(true);
    line->session().setActivationFails(true);
    EXPECT_FALSE(facade->startAudio());
    scheduler->runFor(50ms);
    const auto errors = delegate->named(Op::onError_errorMessage_);
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_NE(errors[0].args[0].ifUnsigned(), nullptr);
    EXPECT_EQ(*errors[0].args[0].ifUnsigned(),
              static_cast<unsigned>(trovix::ZAZezovaErrorType_AudioFailToStart_OtherAudioIsPlaying));
    EXPECT_EQ(facade->getConnectionMode(), trovix::ZAZezovaConnectionMode_None);
}
