#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioJackLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_CommandGenerator.h"
#include "Platform/Audio/Fake/FakeAudioLine.h"
#include "Platform/Audio/Fake/FakeAudioSession.h"
#include "Simulators/SimulatedAudioReader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace channeltest;
using simulators::SimulatedAudioModem;
using simulators::SimulatedAudioReader;
using Keys = trovix::CH3_ReceivedFrameDictionary;

namespace {

// The channel controller over the real audio classes, on the fake loopback line, in virtual time, with
// the simulated reader at the line's far end.
class AudioEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        environment = platform::FakeBluetoothEnvironment::install();
        line = platform::FakeAudioLine::install();
        trovix::CH3_AE_AudioController::sharedController()->resetForTesting();
        trovix::CH3_AE_AudioJackLink::install();
        protocol = std::make_shared<TestProtocolController>();
        controller = trovix::CH3_GenericChannelController::sharedController();
        // An earlier test may have made the controller before the audio jack
        // link was installed: rebuilt as a fresh process makes it, over this link.
        controller->initAllObject();
        controller->setDelegate(protocol);
        scheduler->runUntilIdle();
    }
    void TearDown() override {
        controller->stopPlayerAndRecorderAndReset();
        trovix::CH3_GenericChannelController::setAudioLinkProvider({});
        trovix::CH3_AE_AudioController::sharedController()->resetForTesting();
        platform::FakeAudioLine::uninstall();
        platform::BluetoothCentral::setFactory({});
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeBluetoothEnvironment> environment;
    std::shared_ptr<platform::FakeAudioLine> line;
    std::shared_ptr<TestProtocolController> protocol;
    std::shared_ptr<trovix::CH3_GenericChannelController> controller;
};

std::size_t leadingZeros(const Bytes& b) {
    std::size_t i = 0;
    while (i < b.size() && b[i] == 0) ++i;
    return i;
}

}  // namespace

// Code 13: a C11 command leaves as symbols at 11,025 bit/s, reaches the simulated reader whole, and its
// answer at 7,350 bit/s reaches the delegate with receivedFrequency 7350 and audio states 1, 2, 3, 4.
TEST_F(AudioEndToEndTest, C11Command_Code13_AnswerAt7350ReachesDelegate) {
    controller->setDRProjectCode(13);
    auto reader = SimulatedAudioReader::make({11025, 7350, false, {}});
    line->setPeer(reader);
    const Bytes answer = SimulatedReaderCodec::payloadCommand("8001", bytesFromHex("DF0203AABBCC"));
    reader->script().onCommand("8001").noAck().answer(answer);
    protocol->audioStates.clear();
    controller->GenerateAudioCommand(Dictionary{
        {"apiCommandID", "8001"}, {"apiCommandData", bytesFromHex("DF0101")}, {"isAudioCommand", true}});
    scheduler->runFor(2s);

    ASSERT_FALSE(reader->heard().empty());
    EXPECT_EQ(reader->forms()[0], SimulatedAudioModem::Form::Symbols);
    const auto commands = reader->script().commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].channelData, SimulatedReaderCodec::payloadCommand("8001", bytesFromHex("DF0101")));
    ASSERT_EQ(protocol->c11Records().size(), 1u);
    EXPECT_EQ(protocol->c11Records()[0].bytes(Keys::channelData).value(), answer);
    EXPECT_EQ(controller->receivedFrequency(), 7350);
    // Started and idle (1) is the state before the command; the controller reports no return to idle.
    EXPECT_TRUE(controller->isStartedAudioPlayerAndRecorder());
    EXPECT_EQ(protocol->audioStates, (std::vector<int>{2, 3, 4}));
}

// Code 4: a legacy C05 frame with a 16-byte preamble leaves as the square wave at 3,000 bit/s and the
// reader's answer comes back at 4,000 bit/s to the legacy delivery.
TEST_F(AudioEndToEndTest, C05Frame_Code4_LeavesAt3000AnswerAt4000) {
    controller->setDRProjectCode(4);
    auto reader = SimulatedAudioReader::make({3000, 4000, true, {}});
    line->setPeer(reader);
    reader->script().onCommand("4D").answerRaw(SimulatedReaderCodec::c05Frame(0x4D, 0x00, bytesFromHex("0102")));
    controller->GenerateCommand(0x4D, false, bytesFromHex("0A0B"));
    scheduler->runFor(2s);

    ASSERT_FALSE(reader->heard().empty());
    EXPECT_EQ(reader->forms()[0], SimulatedAudioModem::Form::SquareWave);
    EXPECT_EQ(leadingZeros(reader->heard()[0]), 16u);
    EXPECT_TRUE(reader->script().scriptDone());
    ASSERT_EQ(protocol->legacy.size(), 1u);
    EXPECT_EQ(hexFromBytes(protocol->legacy[0].data), "0102");
    EXPECT_EQ(controller->receivedFrequency(), 4000);
}

// The simulated reader's modem hears each of our three waveforms (square wave at 3,000 and 4,000 bit/s,
// symbols at 11,025, two-tone) as the bytes they carry.
TEST(SimulatedAudioModemTest, Receive_OurWaveforms_BytesBack) {
    const Bytes bytes = bytesFromHex("0001C3A55A0F");
    struct Case {
        double rate;
        int mode;
        SimulatedAudioModem::Form form;
    };
    const Case cases[] = {{3000, 0, SimulatedAudioModem::Form::SquareWave},
                          {4000, 0, SimulatedAudioModem::Form::SquareWave},
                          {11025, 0, SimulatedAudioModem::Form::Symbols},
                          {11025, 2, SimulatedAudioModem::Form::TwoTone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " mode " + std::to_string(c.mode));
        trovix::CH3_AE_CommandGenerator generator;
        generator.setAudioCallbackCode(4);
        generator.setCmdOutputFrequency(c.rate);
        generator.GenerateTone_Command(bytes, 2 * static_cast<int>(bytes.size() * 8 * (44100 / c.rate)), c.mode);
        std::vector<std::uint8_t> out(4 * 2048);
        generator.playerCallbackHandler(2048, out.data());
        std::vector<std::int16_t> played;
        for (std::size_t i = 0; i < 2048; ++i) played.push_back(static_cast<std::int16_t>(out[4 * i] << 8 | out[4 * i + 1]));
        EXPECT_EQ(SimulatedAudioModem::formOf(played, c.rate), c.form);
        EXPECT_EQ(hexFromBytes(SimulatedAudioModem::receive(played, c.form, c.rate)), hexFromBytes(bytes));
    }
}

// The session's reports reach the protocol controllers through the channel controller: an interruption
// gives event 5 and stops the unit; an unreadable route gives event 9 and one more set-up, no loop.
TEST_F(AudioEndToEndTest, SessionEvents_InterruptionAndUnreadableRoute_ChannelEvents) {
    controller->setDRProjectCode(13);
    ASSERT_TRUE(controller->startCH3_GenericChannelController());
    scheduler->runFor(50ms);
    EXPECT_TRUE(line->isRunning());
    line->session().beginInterruption();
    scheduler->runUntilIdle();
    EXPECT_NE(std::find(protocol->events.begin(), protocol->events.end(), 5), protocol->events.end());
    EXPECT_FALSE(line->isRunning());
    EXPECT_FALSE(controller->isStartedAudioPlayerAndRecorder());

    protocol->events.clear();
    line->session().setRoutes({std::nullopt});
    controller->isDevicePresent();
    scheduler->runUntilIdle();
    EXPECT_EQ(std::count(protocol->events.begin(), protocol->events.end(), 9), 2);
}
