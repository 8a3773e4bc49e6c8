#include "DRLibrary/DRLibrary_Channel/CH3/AudioTestSupport.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioPlayerAndRecorder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_CommandGenerator.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_Recoverwav.h"
#include "Platform/App/NotificationCenter.h"
#include "Platform/Storage/AppDirectories.h"
#include "Simulators/SimulatedReaderCodec.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace audiotest;
using trovix::CH3_AE_AudioPlayerAndRecorder;
using trovix::CH3_AE_CommandGenerator;
using Step = platform::FakeAudioLine::Step;

namespace {

// A far end that plays a prepared answer once, then silence.
class ScriptedPeer : public platform::FakeAudioPeer {
public:
    std::vector<std::int16_t> answer;
    std::size_t pos = 0;
    void exchange(const std::int16_t*, std::int16_t* out, std::size_t frames) override {
        for (std::size_t i = 0; i < frames; ++i) out[i] = pos < answer.size() ? answer[pos++] : 0;
    }
};

struct AudioUnitTest : AudioFixture {
    testsupport::TempDirectory dir{"audio-unit"};
    std::shared_ptr<CH3_AE_AudioPlayerAndRecorder> player = std::make_shared<CH3_AE_AudioPlayerAndRecorder>();
    CH3_AE_CommandGenerator generator;
    int ends = 0;
    platform::NotificationToken endToken{};
    void SetUp() override {
        AudioFixture::SetUp();
        platform::AppDirectories::setDataDirectory(dir.path());
        player->SetCommandGenerator(&generator);
        endToken = platform::NotificationCenter::defaultCenter().addObserverForName(
            "kNotif_SignalEnd_AE", [this](const platform::Notification&) { ++ends; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(endToken);
        player->stopPlayerAndRecorderAndReset();
        platform::AppDirectories::setDataDirectory("");
        AudioFixture::TearDown();
    }
};

int wavLength(std::size_t n, double rate) { return 2 * static_cast<int>((n * 8) * (44100 / rate)); }

// A C11 frame as the phone plays it: a run of 0x00 bytes as the preamble, 0x01 for the start, the frame,
// two 0x00 bytes so that the last bits are followed by edges.
Bytes audioFrame(const Bytes& frame) {
    Bytes out(16, 0x00);
    out.push_back(0x01);
    out.insert(out.end(), frame.begin(), frame.end());
    out.push_back(0x00);
    out.push_back(0x00);
    return out;
}

}  // namespace

// Every set-up step that fails logs its message, writes the recovery clip and cycles the session; the
// next start works.
TEST_F(AudioUnitTest, SetupStepFails_LogsRecoversCyclesSession) {
    struct Case {
        Step step;
        const char* message;
    };
    const Case cases[] = {{Step::Create, "AudioLog - Error 8"},
                          {Step::EnableInput, "couldn't enable input on the remote I/O unit"},
                          {Step::OutputFormat, "AudioLog - Error 3"},
                          {Step::InputFormat, "AudioLog - Error 4"},
                          {Step::RenderCallback, "AudioLog - Error 6"},
                          {Step::Initialize, "AudioLog - Error 9"},
                          {Step::Start, "AudioLog - Error 7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ::unlink(trovix::CH3_AE_Recoverwav::recoverWavPath()->c_str());
        const int deactivations = fake().deactivations(), activations = fake().activations();
        line->failSetupStep(c.step);
        player->startPlayerAndRecorder();
        EXPECT_TRUE(logged(*log, c.message));
        EXPECT_FALSE(player->isRunning());
        EXPECT_FALSE(line->isRunning());
        EXPECT_EQ(fake().deactivations(), deactivations + 1);
        EXPECT_EQ(fake().activations(), activations + 1);
        struct stat st {};
        ASSERT_EQ(::lstat(trovix::CH3_AE_Recoverwav::recoverWavPath()->c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 132);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    struct stat dirStat {};
    ASSERT_EQ(::stat(dir.path("tmp").c_str(), &dirStat), 0);
    EXPECT_EQ(dirStat.st_mode & 0777, 0700u);
    player->startPlayerAndRecorder();
    EXPECT_TRUE(line->isRunning());
}

// The recovery step refuses a symbolic link in place of its folder.
TEST_F(AudioUnitTest, Recovery_SymlinkedFolder_Refused) {
    testsupport::TempDirectory elsewhere{"audio-elsewhere"};
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), dir.path("tmp").c_str()), 0);
    EXPECT_FALSE(trovix::CH3_AE_Recoverwav::TryRecover());
    EXPECT_NE(::access(elsewhere.path("recoversound.mp3").c_str(), F_OK), 0);
}

// A failed input render skips the decoders and the generator for that buffer.
TEST_F(AudioUnitTest, InputRenderFails_DecodersAndGeneratorSkipped) {
    generator.setAudioCallbackCode(4);
    generator.setCmdOutputFrequency(4000);
    player->startPlayerAndRecorder();
    line->failInputRenders(3);
    generator.GenerateTone_Command(Bytes(20, 0x55), wavLength(20, 4000));
    scheduler->runFor(std::chrono::milliseconds(40));  // three periods and a relay turn
    EXPECT_EQ(player->failedInputRenders(), 3u);
    EXPECT_EQ(countLogged(*log, "AELog_Audio_AUR: -50"), 3);
    for (auto v : line->played()) ASSERT_EQ(v, 0);
    scheduler->runFor(std::chrono::milliseconds(12));
    EXPECT_NE(std::count(line->played().begin(), line->played().end(), 0), static_cast<long>(line->played().size()));
}

// Decoder 2 runs only at a rate above 0, and getSignalResult prefers decoder 1 (receivedFrequency follows
// the decoder whose result is handed out).
TEST_F(AudioUnitTest, Decoders_RateAndPreference_ResultAndFrequency) {
    auto peer = std::make_shared<ScriptedPeer>();
    line->setPeer(peer);
    player->startPlayerAndRecorder();
    const Bytes packet = platform::bytesFromHex("F102112233");
    // Decoder 1 at 7,350 hears nothing of a 4,000 answer; decoder 2 switched off.
    player->SetDataRate(7350);
    peer->answer = manchester(packet, 4000);
    peer->pos = 0;
    scheduler->runFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(player->getSignalResult().empty());
    // Decoder 2 at 4,000 takes it.
    player->SetDataRate(7350, 4000);
    peer->pos = 0;
    scheduler->runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(player->getSignalResult(), packet);
    EXPECT_EQ(player->getSignalFrequency(), 4000);
    EXPECT_EQ(ends, 1);
    // Both at (nearly) 4,000: decoder 1's result comes first.
    player->SetDataRate(4000.25, 4000);
    peer->pos = 0;
    scheduler->runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(player->getSignalResult(), packet);
    EXPECT_EQ(player->getSignalFrequency(), 4000.25);
    EXPECT_EQ(player->getSignalResult(), packet);
    EXPECT_EQ(player->getSignalFrequency(), 4000);
}

// Loopback: a C11 frame played as the square wave at 4,000 and 2,000 bit/s comes back through the line
// (echo) and leaves a decoder at the same rate with its bytes after the start, also through a weak,
// offset, filtered, noisy, drifting line; a 5 ms dropout spoils the frame but nothing crashes or hangs.
TEST_F(AudioUnitTest, Loopback_SquareWaveThroughLine_FrameDecoded) {
    const Bytes frame = simulators::SimulatedReaderCodec::c11Frame(
        simulators::SimulatedReaderCodec::payloadCommand("8001", platform::bytesFromHex("DF0101")));
    struct Case {
        const char* name;
        double level, offset, lowPass, snr, ppm;
        bool dropout;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{"clean", 1, 0, 0, inf, 0, false},
                          {"level 0.3", 0.3, 0, 0, inf, 0, false},
                          {"offset", 0.5, 2000, 0, inf, 0, false},
                          {"low-pass", 1, 0, 9000, inf, 0, false},
                          {"30 dB", 0.5, 0, 0, 30, 0, false},
                          {"+1000 ppm", 1, 0, 0, inf, 1000, false},
                          {"-1000 ppm", 1, 0, 0, inf, -1000, false},
                          {"all", 0.3, 1000, 9000, 30, 1000, false},
                          {"dropout", 1, 0, 0, inf, 0, true}};
    for (double rate : {4000.0, 2000.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            player->stopPlayerAndRecorderAndReset();
            line = platform::FakeAudioLine::install();
            auto& k = line->knobs();
            k.level = c.level;
            k.dcOffset = c.offset;
            k.lowPassHz = c.lowPass;
            k.snrDb = c.snr;
            k.driftPpm = c.ppm;
            // 5 ms cut inside the frame's bytes (the command plays from the third period on and comes back
            // one period later).
            if (c.dropout) line->addDropout(1536 + static_cast<std::uint64_t>(180 * 44100 / rate), 220);
            generator.setAudioCallbackCode(4);
            generator.setCmdOutputFrequency(rate);
            player->SetDataRate(rate);
            player->setDecodeMethod_EndDetectBySlience();
            player->startPlayerAndRecorder();
            scheduler->runFor(std::chrono::milliseconds(30));
            const Bytes played = audioFrame(frame);
            generator.GenerateTone_Command(played, wavLength(played.size(), rate));
            scheduler->runFor(std::chrono::milliseconds(400));
            auto result = player->getSignalResult();
            const bool whole = result.size() >= frame.size() && std::equal(frame.begin(), frame.end(), result.begin());
            EXPECT_EQ(whole, !c.dropout) << platform::hexFromBytes(result);
            if (!c.dropout) {
                EXPECT_LE(result.size(), frame.size() + 2);
            }
        }
    }
}
