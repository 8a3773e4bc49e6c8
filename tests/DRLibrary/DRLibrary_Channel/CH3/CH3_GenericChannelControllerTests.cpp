#include "DRLibrary/DRLibrary_Channel/CH3/ChannelTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

using namespace channeltest;
using trovix::CH3_GenericChannelController;

namespace {

// A protocol-controller-like target of named tasks.
class TaskTarget {
public:
    std::vector<std::string> ran;
    void Timer_StopTimer() { ran.push_back("Timer_StopTimer@" + queueName()); }
    void ZodIdiza0DecodeCommandData(const Value& data) {
        ran.push_back("decode " + *data.ifText() + "@" + queueName());
    }
    static const platform::NamedTaskTable<TaskTarget>& namedTasks() {
        static const platform::NamedTaskTable<TaskTarget> table{
            {"Timer_StopTimer", &TaskTarget::Timer_StopTimer},
            {"ZodIdiza0DecodeCommandData:", &TaskTarget::ZodIdiza0DecodeCommandData},
        };
        return table;
    }
};

using ChannelControllerTest = ChannelFixture;

}  // namespace

// The DRProjectCode table row by row; 6 and 9 as 0; a code above 13 changes nothing but the code.
TEST_F(ChannelControllerTest, SetDRProjectCode_EachRow_WritesItsSettings) {
    struct Row {
        int code, callback;
        double output, input, volume;
        bool hide, history, audio, bt2, bt4;
    };
    const double v85 = static_cast<double>(0.8505f);
    const double v80 = static_cast<double>(0.8f);
    const Row rows[] = {
        {0, 4, 4000, 2000, v85, true, false, true, false, false},
        {6, 4, 4000, 2000, v85, true, false, true, false, false},
        {9, 4, 4000, 2000, v85, true, false, true, false, false},
        {1, 3, 11025, 7350, 1.0, true, false, true, false, false},
        {2, 3, 3000, 4000, 1.0, true, false, true, false, false},
        {3, 1, 3100, 2000, v80, true, false, true, false, false},
        {4, 3, 3000, 4000, v85, true, true, true, false, false},
        {5, 6, 3150, 2000, v85, true, true, true, true, false},
        {7, 3, 11025, 7350, v85, true, true, true, true, true},
        {8, 4, 4009, 2000, v85, true, false, true, false, false},
        {10, 5, 3000, 4000, 1.0, false, true, false, false, true},
        {11, 4, 4009, 2000, v85, true, false, false, false, true},
        {12, 4, 4009, 2000, v85, true, false, false, false, true},
        {13, 4, 11025, 7350, v85, true, false, true, true, true},
        {14, 4, 11025, 7350, v85, true, false, true, true, true},  // after 13: unchanged
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        controller->setDRProjectCode(r.code);
        auto b = controller->objCommandFormatBuilder();
        EXPECT_EQ(controller->objDRProjectCode(), r.code);
        EXPECT_EQ(b->DRProjectCode(), r.code);
        EXPECT_EQ(b->audioCallbackCode(), r.callback);
        EXPECT_EQ(b->outputFrequency(), r.output);
        EXPECT_EQ(b->inputFrequency(), r.input);
        EXPECT_EQ(b->audioVolume(), r.volume);
        EXPECT_EQ(b->ishideSystemVolumePopupAndSaveCurrentVolume(), r.hide);
        EXPECT_EQ(b->isEnableCommandHistory(), r.history);
        EXPECT_EQ(controller->isEnableCommandHistory(), r.history);
        EXPECT_EQ(b->isEnableAudio(), r.audio);
        EXPECT_EQ(b->isEnableBTv2(), r.bt2);
        EXPECT_EQ(b->isEnableBTv4(), r.bt4);
    }
}

// Before the first project code the settings touch no audio setting and no link.
TEST_F(ChannelControllerTest, UpdateDRProjectSettings_BeforeFirstCode_TouchesNothing) {
    audio->calls.clear();
    controller->updateDRProjectSettings();
    EXPECT_TRUE(audio->calls.empty());
    EXPECT_TRUE(accessory->delegate.expired());
    EXPECT_EQ(trovix::CH3_BT4_GenericBTv4Controller::sharedInstance()->delegate(), nullptr);

    // Code 13 then applies its row: decoder rates 7350 and the option's second rate.
    controller->setDRProjectCode(13, Dictionary{{"decoderDataRate2", 2000}});
    EXPECT_NE(std::find(audio->calls.begin(), audio->calls.end(), "rates 7350 2000"), audio->calls.end());
    EXPECT_NE(std::find(audio->calls.begin(), audio->calls.end(), "endBySilence"), audio->calls.end());
    EXPECT_EQ(accessory->projectCode, 13);
    EXPECT_NE(trovix::CH3_BT4_GenericBTv4Controller::sharedInstance()->delegate(), nullptr);
}

// The history keeps its newest 100 records once the 200th arrives.
TEST_F(ChannelControllerTest, CommandHistory_200thRecord_KeepsNewest100) {
    controller->setDRProjectCode(4);  // history on
    platform::Array history;
    for (int i = 0; i < 199; ++i) history.push_back(Value(Dictionary{{"cCmdID", i}}));
    controller->setCommandHistory(history);
    controller->GenerateCommand(199, false, {});
    const auto kept = controller->commandHistory();
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front().ifDictionary()->signedInteger("cCmdID").value(), 100);
    EXPECT_EQ(kept.back().ifDictionary()->signedInteger("cCmdID").value(), 199);
    EXPECT_EQ(kept.back().ifDictionary()->boolean("isReceived").value(), false);
}

// Named tasks run in posting order: "timerThread" on the timer thread, any other name on the send thread.
TEST_F(ChannelControllerTest, AddToThread_ByName_RunsInOrderOnItsThread) {
    TaskTarget target;
    EXPECT_TRUE(controller->addToThread(target, "sendAndDecodeThread", "ZodIdiza0DecodeCommandData:", Value("a")));
    EXPECT_TRUE(controller->addToThread(target, "timerThread", "Timer_StopTimer"));
    EXPECT_TRUE(controller->addToThread(target, "someOtherThread", "ZodIdiza0DecodeCommandData:", Value("b")));
    EXPECT_TRUE(controller->addToThread(target, "sendAndDecodeThread", "ZodIdiza0DecodeCommandData:", Value("c")));
    scheduler->runUntilIdle();
    EXPECT_EQ(target.ran, (std::vector<std::string>{"decode a@sendAndDecodeThread", "Timer_StopTimer@timerThread",
                                                    "decode b@sendAndDecodeThread", "decode c@sendAndDecodeThread"}));
}

// A name outside the target's table is refused and logged, and nothing runs.
TEST_F(ChannelControllerTest, AddToThread_UnknownName_RefusedAndLogged) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    TaskTarget target;
    EXPECT_FALSE(controller->addToThread(target, "timerThread", "Timer_StartEverything"));
    scheduler->runUntilIdle();
    EXPECT_TRUE(target.ran.empty());
    ASSERT_EQ(capture->messages().size(), 1u);
    EXPECT_NE(capture->messages()[0].message.find("Timer_StartEverything"), std::string::npos);
    platform::Log::removeDestination(capture);
}

// Restarting the 1.4 s flush timer cancels only that task: paced Bluetooth classic blocks still go out.
TEST_F(ChannelControllerTest, CancelOneNamedTask_OtherTasksOfTarget_StillRun) {
    controller->setDRProjectCode(13);
    controller->sendAndDecodeThread()->post([&] { controller->sendBTv2DataByBlock(Bytes(250, 0x11), 100, 0.12f); });
    scheduler->runUntilIdle();
    controller->onBTv2DataReceived(Bytes{0x00, 0x00, 0x00});  // a C11 piece restarts the flush timer
    scheduler->runFor(100ms);
    controller->onBTv2DataReceived(Bytes{0x05});
    scheduler->runFor(2s);
    ASSERT_EQ(accessory->writes.size(), 3u);
    EXPECT_TRUE(controller->tempReceivedBTData().empty());  // and the flush still ran
}

// Audio state reports: 2 always reaches the delegate, a repeated 3 only once, 1 never.
TEST_F(ChannelControllerTest, AudioStateChange_RepeatedValues_ReportedAsRuled) {
    protocol->audioStates.clear();
    controller->TriggerCallback_AudioStateChange(2);
    controller->TriggerCallback_AudioStateChange(2);
    controller->TriggerCallback_AudioStateChange(3);
    controller->TriggerCallback_AudioStateChange(3);
    controller->TriggerCallback_AudioStateChange(1);
    EXPECT_EQ(protocol->audioStates, (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(controller->audioState(), 0);  // idle follows the unit, which is not started
}

// Plug changes reach the delegate only with detection on; unplugging always clears the validator.
TEST_F(ChannelControllerTest, DeviceDetection_DetectionOff_SilentButClears) {
    controller->setDRProjectCode(4);
    auto validator = controller->objValidateSignalResult();
    validator->validateSignalResult_C05(Bytes{0x66, 0x01});
    ASSERT_FALSE(validator->commandDataResult().empty());
    controller->TriggerCallback_DeviceDetection(0);
    controller->TriggerCallback_DeviceDetection(1);
    EXPECT_EQ(protocol->count("plugged") + protocol->count("unplugged"), 0);
    EXPECT_TRUE(validator->commandDataResult().empty());

    controller->setDetectDeviceChange(true);
    controller->TriggerCallback_DeviceDetection(0);
    controller->TriggerCallback_DeviceDetection(1);
    EXPECT_EQ(protocol->count("plugged"), 1);
    EXPECT_EQ(protocol->count("unplugged"), 1);
}

// The signal gate: no headset gives event 0; released resources give event 7; nothing is played.
TEST_F(ChannelControllerTest, SignalGate_NoHeadsetOrReleased_ReportsAndPlaysNothing) {
    controller->setDRProjectCode(13);
    audio->headsetPlugged = false;
    controller->GenerateAudioCommand(Dictionary{{"apiCommandID", "8000"}});
    EXPECT_EQ(protocol->events, std::vector<int>{0});
    audio->headsetPlugged = true;
    controller->releaseAudioResource();
    controller->GenerateTone_Frequency(9000, 0.8, 5000, 0.1);
    EXPECT_EQ(protocol->events, (std::vector<int>{0, 7}));
    EXPECT_TRUE(audio->played.empty());
    // A delegate set again builds everything anew.
    controller->setDelegate(protocol);
    EXPECT_FALSE(controller->isReleasedAudioResource());
}

// Audio commands: nothing at all under code 7; under 13 the frame with its waveform length.
TEST_F(ChannelControllerTest, GenerateAudioCommand_Codes7And13_AsSpecified) {
    controller->setDRProjectCode(7);
    protocol->audioStates.clear();
    controller->GenerateAudioCommand(Dictionary{{"apiCommandID", "8000"}});
    EXPECT_TRUE(audio->played.empty());
    EXPECT_TRUE(protocol->audioStates.empty());

    controller->setDRProjectCode(13);  // output 11025 bit/s
    // A 50-byte Init frame: 32 preamble bytes, sync, 50, status, length, 11 data bytes, CRC, dummy.
    controller->GenerateCommand(0x50, false, Bytes(11, 0x01), 0x50, nullptr);
    ASSERT_EQ(audio->played.size(), 1u);
    EXPECT_EQ(audio->played[0].first.size(), 50u);
    EXPECT_EQ(audio->played[0].second, 3200);
    EXPECT_EQ(protocol->audioStates.back(), 2);
    EXPECT_EQ(audio->calls.front(), "setupAudioSession");
}

// Audio session events become channel events (a few rows of the table).
TEST_F(ChannelControllerTest, AudioSessionEvent_TableRows_Mapped) {
    controller->setDRProjectCode(13);
    controller->setDetectDeviceChange(true);
    audio->fireEvent(103);
    audio->fireEvent(202);
    audio->fireEvent(301);
    audio->fireEvent(6);
    audio->fireEvent(999);
    EXPECT_EQ(protocol->events, (std::vector<int>{5, 9, 1}));
    EXPECT_EQ(protocol->count("unplugged"), 1);
    EXPECT_EQ(audio->calls.back(), "zero");
}

// Paced Bluetooth classic blocks: 250 bytes to a vendor accessory go as 100, 100, 50 at 0.12 s steps.
TEST_F(ChannelControllerTest, SendBTv2DataByBlock_VendorAccessory_PacedBlocks) {
    controller->setDRProjectCode(7);
    const auto start = scheduler->now();
    controller->sendBTv2DataByBlock(Bytes(250, 0x22), 100, 0.12f);
    scheduler->runFor(1s);
    ASSERT_EQ(accessory->writes.size(), 3u);
    const double expected[] = {0.12, 0.24, 0.36};
    const std::size_t sizes[] = {100, 100, 50};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(accessory->writes[k].data.size(), sizes[k]);
        EXPECT_EQ(accessory->writes[k].blockSize, -1);
        EXPECT_NEAR(secondsSince(start, accessory->writes[k].at), expected[k], 1e-6);
    }
    accessory->writes.clear();
    controller->sendBTv2DataByBlock(Bytes(60, 0x22), 100, 0.12f);
    ASSERT_EQ(accessory->writes.size(), 1u);  // at once
    EXPECT_EQ(accessory->writes[0].blockSize, 100);

    accessory->writes.clear();
    accessory->vendorProtocol = false;
    controller->sendBTv2DataByBlock(Bytes(150, 0x22), 20, 0.5f);
    scheduler->runFor(1s);
    ASSERT_EQ(accessory->writes.size(), 2u);  // blocks of 100 every 0.15 s for other accessories
    EXPECT_NEAR(secondsSince(start, accessory->writes[1].at), 1.0 + 0.30, 1e-6);
}

// Bluetooth classic sends: a negative block size counts as absent; the start-up command is never stuffed;
// a legacy acknowledgement is recorded as such.
TEST_F(ChannelControllerTest, SendBTv2Data_CurrentAndLegacyForms_FramedAndRecorded) {
    controller->setDRProjectCode(13);
    const Bytes startUp = platform::bytesFromHex("5507003F000003E801CE");
    controller->sendBTv2Data(
        Dictionary{{"apiCommandID", "55"}, {"apiCommandData", startUp}, {"BT2ChannelBlockSize", -5}});
    controller->sendBTv2Data(
        Dictionary{{"apiCommandID", "8000"}, {"apiCommandData", Bytes{0x01}}, {"BT2ChannelBlockSize", 20}});
    ASSERT_EQ(accessory->writes.size(), 2u);
    EXPECT_EQ(accessory->writes[0].data, startUp);
    EXPECT_EQ(accessory->writes[0].blockSize, -2);
    EXPECT_EQ(accessory->writes[1].blockSize, 20);
    EXPECT_EQ(accessory->writes[1].data,
              SimulatedReaderCodec::c11Frame(SimulatedReaderCodec::payloadCommand("8000", Bytes{0x01})));
    EXPECT_EQ(controller->getDebugHexString_SendByte().rfind("🔵CH3_Sent", 0), 0u);

    accessory->writes.clear();
    controller->setDRProjectCode(7);  // history on
    controller->sendBTv2Data_OldCmdFormat(Dictionary{{"cCmdID", 0xF1}, {"data", Bytes{0x4D, 0x00}}});
    controller->sendBTv2Data_OldCmdFormat(Dictionary{{"cCmdID", 0x55}, {"data", startUp}});
    ASSERT_EQ(accessory->writes.size(), 2u);
    EXPECT_EQ(hexFromBytes(accessory->writes[0].data), "AAF14D00B5BB");
    EXPECT_EQ(accessory->writes[1].data, startUp);
    const auto history = controller->commandHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_TRUE(history[0].ifDictionary()->boolean("isSentAck").value());
    EXPECT_FALSE(history[1].ifDictionary()->boolean("isSentAck").value());
}

// Bluetooth LE link events: under code 13 the connection reaches the delegate on the main queue;
// a disconnection under code 4 clears the buffers and reaches nobody.
TEST_F(ChannelControllerTest, BTv4Events_ByProjectCode_RelayedAsRuled) {
    controller->setDRProjectCode(13);
    controller->onBTv4DeviceConnected();
    EXPECT_EQ(protocol->connected, 0);
    scheduler->runUntilIdle();
    EXPECT_EQ(protocol->connected, 1);
    EXPECT_EQ(protocol->connectedQueue, "main");

    controller->setDRProjectCode(4);
    controller->onBTv2DataReceived(Bytes{0x01});
    controller->onBTv4DeviceDisconnectedWithDict(Dictionary{{"name", "R"}});
    EXPECT_TRUE(protocol->disconnects.empty());

    controller->scanBTv4Devices({}, 0, 0);
    EXPECT_EQ(trovix::CH3_BT4_Discovery::sharedInstance()->rssiRefreshInterval(), 1.0f);
}
