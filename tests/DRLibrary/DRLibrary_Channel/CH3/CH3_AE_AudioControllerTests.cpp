#include "DRLibrary/DRLibrary_Channel/CH3/AudioTestSupport.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

struct AudioSessionTest : AudioFixture {
    std::vector<int> events;
    int token = 0;
    void SetUp() override {
        AudioFixture::SetUp();
        token = session->addAudioEventObserver([this] { events.push_back(session->objAudioEventCode()); });
    }
};

}  // namespace

// The volume timer sets the required level only when its tenths differ from the hardware's: 0.8505
// with the hardware at 0.86 is left, at 0.79 set.
TEST_F(AudioSessionTest, VolumeTimer_TenthsCompared_SetOnlyWhenDifferent) {
    session->setupAudioVolume(0.8505);
    for (auto [hw, set] : {std::pair{0.86f, false}, std::pair{0.79f, true}}) {
        SCOPED_TRACE(hw);
        fake().setHardwareVolume(hw);
        const auto before = fake().volumesSet().size();
        session->startPollingUpdateAudioVolume("test");
        scheduler->runFor(std::chrono::milliseconds(250));
        EXPECT_EQ(fake().volumesSet().size() > before, set);
        if (set) {
            EXPECT_FLOAT_EQ(fake().volumesSet().back(), 0.8505f);
        }
        session->stopPollingUpdateAudioVolume("test");
    }
    // Without a volume control the steps do nothing.
    fake().setVolumeControl(false);
    fake().setHardwareVolume(0.2f);
    session->startPollingUpdateAudioVolume("test");
    scheduler->runFor(std::chrono::milliseconds(450));
    EXPECT_FLOAT_EQ(fake().outputVolume(), 0.2f);
}

// Taking the volume saves the user's level and gives it back when audio stops; a stop without control
// taken restores nothing and removes no view.
TEST_F(AudioSessionTest, RestoreVolume_OnlyAfterControlTaken) {
    fake().setHardwareVolume(0.3f);
    session->showSystemVolumePopupAndRestoreVolume("test");
    scheduler->runFor(std::chrono::seconds(2));
    EXPECT_TRUE(fake().volumesSet().empty());

    session->setupAudioVolume(0.8);
    session->startPollingUpdateAudioVolume("test");
    scheduler->runFor(std::chrono::milliseconds(250));
    EXPECT_TRUE(session->hasVolumeView());
    EXPECT_FLOAT_EQ(session->originalVol_headset(), 0.3f);
    EXPECT_FLOAT_EQ(fake().outputVolume(), 0.8f);
    session->showSystemVolumePopupAndRestoreVolume("test");
    scheduler->runUntilIdle();
    EXPECT_FLOAT_EQ(fake().outputVolume(), 0.3f);
    EXPECT_TRUE(session->hasVolumeView());  // removed a second later
    scheduler->runFor(std::chrono::milliseconds(1100));
    EXPECT_FALSE(session->hasVolumeView());
    EXPECT_FALSE(session->isVolumePolling());
}

// Nine "Headphone" routes in a row raise 202 once and restart the count; an unreadable route raises
// 202 at once; "HeadsetInOut" resets the count.
TEST_F(AudioSessionTest, PresenceCheck_HeadphoneRoutes_202AtNinthThenCountRestarts) {
    std::vector<std::optional<std::string>> routes(17, std::string("Headphone"));
    fake().setRoutes(routes);
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(session->isDevicePresent());
    EXPECT_EQ(events, std::vector<int>{202});
    EXPECT_EQ(session->wrongRouteCount(), 8);
    fake().setRoutes({std::string("HeadsetInOut")});
    session->isDevicePresent();
    EXPECT_EQ(session->wrongRouteCount(), 0);
    fake().setRoutes({std::nullopt});
    session->isDevicePresent();
    EXPECT_EQ(events, (std::vector<int>{202, 202}));
    EXPECT_TRUE(logged(*log, "Err_AR1"));
}

// A route that can never be read: an observer that runs the set-up again on 202 (as the channel
// controller does) gets one more 202 from that set-up, and no further set-up starts.
TEST_F(AudioSessionTest, UnreadableRoute_SetupOn202_NoEndlessLoop) {
    fake().setRoutes({std::nullopt});
    int setups = 0;
    session->addAudioEventObserver([&] {
        if (session->objAudioEventCode() == 202 && ++setups < 50) session->setupAudioSession();
    });
    session->setupAudioSession();
    EXPECT_EQ(events, std::vector<int>{202});
    EXPECT_EQ(setups, 1);
    EXPECT_LE(fake().routeReads(), 2);
}

// An interruption's start tells 103 and leaves 101 stored; its end reactivates and tells 102.
TEST_F(AudioSessionTest, Interruption_BeginAndEnd_103Then101Stored_102) {
    session->activateAudioSession();
    session->startPollingUpdateAudioVolume("test");
    fake().beginInterruption();
    EXPECT_EQ(events, std::vector<int>{103});
    EXPECT_EQ(session->objAudioEventCode(), 101);
    EXPECT_TRUE(session->isAudioBeingInterrupted());
    EXPECT_FALSE(session->isVolumePolling());
    EXPECT_FALSE(fake().isActive());
    fake().endInterruption();
    EXPECT_EQ(events, (std::vector<int>{103, 102}));
    EXPECT_FALSE(session->isAudioBeingInterrupted());
    EXPECT_TRUE(fake().isActive());
}

// Failed activation: 501 while other audio plays, else 7; a failed set-up (category refused, or no
// input) raises 6; a good set-up sets the input gain to 1.
TEST_F(AudioSessionTest, ActivationAndSetup_Failures_EventCodes) {
    fake().setActivationFails(true);
    fake().setOtherAudioPlaying(true);
    EXPECT_FALSE(session->activateAudioSession());
    fake().setOtherAudioPlaying(false);
    EXPECT_FALSE(session->activateAudioSession());
    EXPECT_EQ(events, (std::vector<int>{501, 7}));
    events.clear();
    fake().setCategoryFails(true);
    session->setupAudioSession();
    fake().setCategoryFails(false);
    fake().setInputAvailable(false);
    session->setupAudioSession();
    EXPECT_EQ(events, (std::vector<int>{6, 6}));
    fake().setInputAvailable(true);
    session->setupAudioSession();
    EXPECT_FLOAT_EQ(fake().inputGain(), 1.0f);
}

// The record permission: the answer when it comes at once, YES when it comes later or is not offered.
TEST_F(AudioSessionTest, MicrophonePermission_AnswerOrYes) {
    fake().setRecordPermission(false, true);
    EXPECT_FALSE(session->isAllowMicrophoneUsage());
    fake().setRecordPermission(false, false);
    EXPECT_TRUE(session->isAllowMicrophoneUsage());
    fake().setRecordPermission(std::nullopt);
    EXPECT_TRUE(session->isAllowMicrophoneUsage());
    EXPECT_EQ(trovix::CH3_AE_AudioController::getEventCodeString(501), "AudioEventCode_OtherAudioIsPlaying");
    EXPECT_EQ(trovix::CH3_AE_AudioController::getEventCodeString(42), "42");
}
