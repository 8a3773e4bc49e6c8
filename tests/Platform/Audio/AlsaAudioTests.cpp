#include "Platform/Audio/AlsaAudioDevices.h"
#include "Platform/Audio/AlsaAudioSession.h"
#include "Platform/Audio/AlsaAudioUnit.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// The ALSA backend with no sound card: the playback and capture names map onto alsa-lib's file plugin
// over the null device, from a configuration of the test's own. Capture reads a file of samples; playback
// writes what the render callback made into a file.
class AlsaAudioTest : public ::testing::Test {
protected:
    testsupport::TempDirectory dir{"alsa-test"};
    void SetUp() override {
        std::vector<std::int16_t> input(44100);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::int16_t>(i % 2000);
        std::ofstream(dir.path("in.raw"), std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 2));
        AlsaAudioDevices::Names names;
        names.playback = "kitout";
        names.capture = "kitin";
        names.control = "kitctl";
        names.realtimeRenderThread = false;  // the null device has no clock: the render loop never waits
        names.configuration = "pcm.kitnull { type null }\n"
                              "pcm.kitout { type file slave.pcm \"kitnull\" file \"" + dir.path("out.raw") +
                              "\" format \"raw\" }\n"
                              "pcm.kitin { type file slave.pcm \"kitnull\" file \"/dev/null\" infile \"" +
                              dir.path("in.raw") + "\" format \"raw\" }\n";
        AlsaAudioDevices::setNames(names);
    }
    void TearDown() override { AlsaAudioDevices::setNames({}); }
};

bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

}  // namespace

// The session over the file plugin: activation works, the microphone is there, the route is
// "HeadsetInOut" (no jack controls), there is no volume control (the volume steps do nothing), and the
// permission is granted at once.
TEST_F(AlsaAudioTest, Session_FilePluginOverNull_AnswersWithoutCard) {
    AlsaAudioSession session;
    std::string error;
    EXPECT_TRUE(session.setCategoryPlayAndRecord(&error));
    EXPECT_TRUE(session.setActive(true, &error)) << error;
    EXPECT_FALSE(session.isOtherAudioPlaying());
    EXPECT_TRUE(session.isInputAvailable());
    EXPECT_EQ(session.currentRouteName(), std::optional<std::string>("HeadsetInOut"));
    EXPECT_FALSE(session.hasVolumeControl());
    EXPECT_FALSE(session.setOutputVolume(0.5f));
    EXPECT_FALSE(session.isInputGainSettable());
    bool granted = false;
    EXPECT_TRUE(session.requestRecordPermission([&](bool g) { granted = g; }));
    EXPECT_TRUE(granted);
    EXPECT_TRUE(session.setActive(false, &error));
}

// The unit: 512-frame periods on its render thread; the callback pulls the capture file's samples and
// its stereo big-endian output lands in the playback file, after two periods of silence.
TEST_F(AlsaAudioTest, Unit_FilePluginOverNull_RendersPeriods) {
    AlsaAudioUnit unit;
    std::atomic<int> calls{0};
    std::atomic<bool> sawInput{false};
    std::atomic<std::size_t> frameCount{0};
    ASSERT_EQ(unit.enableInput(true), 0);
    ASSERT_EQ(unit.setOutputFormat({44100.0, 2, 16, true, true, true}), 0);
    ASSERT_EQ(unit.setInputFormat({44100.0, 1, 16, true, true, false}), 0);
    ASSERT_EQ(unit.setRenderCallback([&](std::size_t frames, std::uint8_t* out) {
        std::int16_t in[4096];
        if (frames > 4096 || unit.renderInput(frames, in) != 0) return -1;
        for (std::size_t i = 0; i < frames; ++i)
            if (in[i] != 0) sawInput = true;
        for (std::size_t i = 0; i < frames * 4; i += 2) {
            out[i] = 0x12;
            out[i + 1] = 0x34;
        }
        frameCount = frames;
        ++calls;
        return 0;
    }), 0);
    ASSERT_EQ(unit.initialize(), 0);
    ASSERT_EQ(unit.start(), 0);
    EXPECT_TRUE(waitFor([&] { return calls.load() >= 4; }));
    EXPECT_EQ(unit.stop(), 0);
    EXPECT_EQ(unit.uninitialize(), 0);
    EXPECT_GT(unit.periodsRendered(), 0u);
    EXPECT_LE(frameCount.load(), AlsaAudioUnit::kPeriodFrames);
    EXPECT_TRUE(sawInput);
    std::ifstream out(dir.path("out.raw"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // Two pieces of silence go ahead of the first rendered one.
    const std::size_t prime = AlsaAudioUnit::kPrimePieces * AlsaAudioUnit::kPeriodFrames * 4;
    ASSERT_GE(bytes.size(), prime + 4);
    EXPECT_TRUE(
        std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(prime), [](char b) { return b == 0; }));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[prime]), 0x12);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[prime + 1]), 0x34);
}

// Devices that cannot be opened: initialize answers the ALSA error and nothing starts.
TEST_F(AlsaAudioTest, Unit_UnknownDevice_InitializeFails) {
    auto names = AlsaAudioDevices::names();
    names.playback = "nosuchdevice";
    AlsaAudioDevices::setNames(names);
    AlsaAudioUnit unit;
    unit.enableInput(true);
    EXPECT_NE(unit.initialize(), 0);
    EXPECT_NE(unit.start(), 0);
    AlsaAudioSession session;
    std::string error;
    EXPECT_FALSE(session.setActive(true, &error));
    EXPECT_FALSE(error.empty());
}
