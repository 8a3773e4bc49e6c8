#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ReceivedFrameDictionary.h"
#include "Platform/App/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace channeltest;
using Keys = trovix::CH3_ReceivedFrameDictionary;

namespace {

// Records the two legacy delivery forms the shared test controller leaves out, so that the order of all
// four is seen.
class AllFormsProtocol : public TestProtocolController {
public:
    std::vector<std::string> dataQueues;
    void onDataReceivedData(std::uint8_t cmdID, const Bytes& data) override {
        log.push_back("data " + hexFromBytes(&cmdID, 1) + " " + hexFromBytes(data));
        dataQueues.push_back(queueName());
    }
    void onDataReceivedDataCmdDataDict(std::uint8_t, const Bytes&, const Dictionary& dict) override {
        log.push_back("dict " + hexFromBytes(dict.bytes(Keys::BT2Data).valueOr({})));
    }
};

bool called(const TestAudioLink& link, const std::string& call) {
    return std::find(link.calls.begin(), link.calls.end(), call) != link.calls.end();
}

using AudioPathTest = ChannelFixture;

}  // namespace

// An audio answer: the decoder's start and end notifications (from the render thread) report states 3
// and 4; the answer is checked on the main thread (code 13, a C11 record) or on the send-and-decode
// thread (code 4, a legacy frame), and its bit rate is kept.
TEST_F(AudioPathTest, AudioAnswer_DecoderNotifications_StatesThenFrameOnItsThread) {
    auto app = std::make_shared<AllFormsProtocol>();
    controller->setDelegate(app);
    auto renderThread = scheduler->makeSerialQueue("audio render");
    const Bytes payload = SimulatedReaderCodec::payloadCommand("8001", bytesFromHex("DF0101"));
    struct Case {
        int code;
        Bytes answer;
        std::string queue;
    };
    const Case cases[] = {
        {13, SimulatedReaderCodec::c11Frame(payload), "main"},
        {4, SimulatedReaderCodec::c05Frame(0x4D, 0x00, bytesFromHex("0102")), "sendAndDecodeThread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        controller->setDRProjectCode(c.code);
        app->audioStates.clear();
        audio->signalResult = c.answer;
        audio->signalFrequency = 7410;
        renderThread->post([] { platform::NotificationCenter::defaultCenter().postNotificationName("kNotif_SignalStart_AE"); });
        renderThread->post([] { platform::NotificationCenter::defaultCenter().postNotificationName("kNotif_SignalEnd_AE"); });
        scheduler->runUntilIdle();
        EXPECT_EQ(app->audioStates, (std::vector<int>{3, 4}));
        EXPECT_EQ(controller->receivedFrequency(), 7410);
        if (c.code == 13) {
            ASSERT_EQ(app->c11Records().size(), 1u);
            EXPECT_EQ(app->c11Records()[0].bytes(Keys::channelData).value(), payload);
            EXPECT_EQ(app->recordQueues.back(), c.queue);
        } else {
            ASSERT_EQ(app->legacy.size(), 1u);
            EXPECT_EQ(hexFromBytes(app->legacy[0].data), "0102");
            EXPECT_EQ(app->dataQueues.back(), c.queue);
        }
        app->records.clear();
        app->recordQueues.clear();
        app->legacy.clear();
    }
}

// Raw Bluetooth classic input after a raw send reaches all four delivery forms in order (a stale command
// ID and no payload in the first three); the next framed send ends the raw mode.
TEST_F(AudioPathTest, RawBluetoothClassicInput_AfterRawSend_AllFourFormsInOrder) {
    auto app = std::make_shared<AllFormsProtocol>();
    controller->setDelegate(app);
    controller->setDRProjectCode(13);
    const Bytes raw = bytesFromHex("1B4040");
    controller->sendBTv2Data(Dictionary{{"isSendBT2DataWithoutCommandProtocol", true}, {"apiCommandData", raw}});
    ASSERT_EQ(accessory->writes.size(), 1u);
    EXPECT_EQ(accessory->writes[0].data, raw);

    auto session = scheduler->makeSerialQueue("accessory session");
    session->post([&] { accessory->delegate.lock()->onBTv2DataReceived(bytesFromHex("0D0A")); });
    scheduler->runUntilIdle();
    const std::vector<std::string> forms(app->log.end() - 4, app->log.end());
    EXPECT_EQ(forms, (std::vector<std::string>{"data 00 ", "legacy 00 ", "dict 0D0A", "record"}));
    ASSERT_EQ(app->records.size(), 1u);
    EXPECT_TRUE(app->records[0].boolean(Keys::isSendBT2DataWithoutCommandProtocol).value());
    EXPECT_EQ(app->records[0].bytes(Keys::BT2Data).value(), bytesFromHex("0D0A"));
    EXPECT_EQ(app->recordQueues[0], "accessory session");

    // A framed command: the answer is a C11 frame again.
    controller->sendBTv2Data(Dictionary{{"apiCommandID", "8000"}, {"apiCommandData", Bytes{0x01}}});
    app->records.clear();
    app->recordQueues.clear();
    const Bytes payload = SimulatedReaderCodec::payloadCommand("8000", Bytes{0x02});
    session->post([&] { accessory->delegate.lock()->onBTv2DataReceived(SimulatedReaderCodec::c11Frame(payload)); });
    scheduler->runUntilIdle();
    ASSERT_EQ(app->records.size(), 1u);
    EXPECT_EQ(app->records[0].bytes(Keys::channelData).value(), payload);
    EXPECT_EQ(app->recordQueues[0], "sendAndDecodeThread");
}

// Starting the audio link sets up and starts the unit once, reports state 1 and hides the volume popup
// on the send-and-decode thread; a failed activation answers NO; stopping restores the volume, plays
// silence, stops the unit and reports state 0 and event 8. The timer thread may start it by name.
TEST_F(AudioPathTest, StartStopAudioLink_ThroughItsInterface_CallsAndReports) {
    controller->setDRProjectCode(13);
    audio->calls.clear();
    EXPECT_TRUE(controller->startCH3_GenericChannelController());
    EXPECT_TRUE(controller->isStartedAudioPlayerAndRecorder());
    EXPECT_EQ(controller->audioState(), 1);
    EXPECT_EQ(std::count(audio->calls.begin(), audio->calls.end(), "start"), 1);
    EXPECT_TRUE(called(*audio, "setupAudioSession"));
    EXPECT_FALSE(called(*audio, "hideVolume"));  // queued
    scheduler->runUntilIdle();
    EXPECT_TRUE(called(*audio, "hideVolume"));
    EXPECT_TRUE(controller->startCH3_GenericChannelController());  // already started: nothing again
    EXPECT_EQ(std::count(audio->calls.begin(), audio->calls.end(), "start"), 1);

    protocol->audioStates.clear();
    controller->stopCH3_GenericChannelController();
    scheduler->runUntilIdle();
    EXPECT_TRUE(called(*audio, "showVolume"));
    EXPECT_TRUE(called(*audio, "zero"));
    EXPECT_TRUE(called(*audio, "stopAndReset"));
    EXPECT_FALSE(controller->isStartedAudioPlayerAndRecorder());
    EXPECT_EQ(protocol->audioStates, std::vector<int>{0});
    EXPECT_EQ(protocol->events, std::vector<int>{8});

    audio->activates = false;
    EXPECT_FALSE(controller->startCH3_GenericChannelController());
    audio->activates = true;
    audio->calls.clear();
    EXPECT_TRUE(controller->addToThread(controller, "timerThread", "startCH3_GenericChannelController"));
    scheduler->runUntilIdle();
    EXPECT_TRUE(called(*audio, "start"));
    EXPECT_TRUE(controller->isStartedAudioPlayerAndRecorder());
}

// The audio send forms as the recording link plays them: the current-protocol command in mode 0, or 2
// with "isFSK"; a tone and the Init frame; one tone; two tones; each with its debug text and state 2.
TEST_F(AudioPathTest, AudioSendForms_EachForm_PlayedWithDebugTextAndState2) {
    controller->setDRProjectCode(13);
    const Dictionary command{{"apiCommandID", "8000"}, {"apiCommandData", bytesFromHex("DF0101")}};
    Dictionary fsk = command;
    fsk.set("isFSK", true);
    struct Case {
        const char* name;
        std::function<void()> send;
        std::string call;       // the link's record of the play
        std::size_t frames;     // frames played
        std::string debugText;  // "" : any text beginning with the frame
    };
    const Case cases[] = {
        {"command", [&] { controller->GenerateAudioCommand(command); }, "mode 0", 1, ""},
        {"command, FSK", [&] { controller->GenerateAudioCommand(fsk); }, "mode 2", 1, ""},
        {"tone and Init", [&] { controller->GenerateTone_FreqAndCommand(5000, 0.1, 0x50, false, Bytes{0x01}, 0x50); },
         "", 1, ""},
        {"one tone", [&] { controller->GenerateTone_Frequency(9000, 0.8); }, "tone", 0, "9000"},
        {"two tones", [&] { controller->GenerateTone_Frequency(9000, 0.8, 5000, 0.1); }, "tones", 0, "9000 + 5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audio->calls.clear();
        audio->played.clear();
        protocol->audioStates.clear();
        c.send();
        if (!c.call.empty()) {
            EXPECT_TRUE(called(*audio, c.call));
        }
        ASSERT_EQ(audio->played.size(), c.frames);
        if (c.frames == 1) {
            EXPECT_FALSE(audio->played[0].first.empty());
            EXPECT_GT(audio->played[0].second, 0);
        }
        if (!c.debugText.empty()) {
            EXPECT_EQ(controller->getDebugHexString_SendByte(), c.debugText);
        }
        EXPECT_EQ(protocol->audioStates.back(), 2);
    }
    // The current-protocol command on audio is the C11 frame around the payload command.
    controller->GenerateAudioCommand(command);
    const Bytes& frame = audio->played.back().first;
    const Bytes c11 = SimulatedReaderCodec::c11Frame(SimulatedReaderCodec::payloadCommand("8000", bytesFromHex("DF0101")));
    EXPECT_NE(std::search(frame.begin(), frame.end(), c11.begin() + 4, c11.end() - 1), frame.end());
}
