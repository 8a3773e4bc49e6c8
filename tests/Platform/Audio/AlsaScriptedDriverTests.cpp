#include "Platform/Audio/AlsaAudioDevices.h"
#include "Platform/Audio/AlsaAudioSession.h"
#include "Platform/Audio/AlsaAudioUnit.h"
#include "Platform/Audio/Fake/ScriptedAlsaDriver.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

using Interruption = AudioSession::Interruption;

// A scripted card under the ALSA session and unit: the driver, a session that is the shared one (the unit
// reports a vanished device there), the interruptions it told, and the log lines. Every global goes back
// at the end, on failure too.
struct Rig {
    std::shared_ptr<VirtualScheduler> scheduler = VirtualScheduler::install();
    std::shared_ptr<ScriptedAlsaDriver> driver = std::make_shared<ScriptedAlsaDriver>();
    std::shared_ptr<CapturingLogDestination> log = std::make_shared<CapturingLogDestination>();
    std::shared_ptr<AlsaAudioSession> session;
    std::mutex mutex;
    std::vector<Interruption> told;

    explicit Rig(const std::string& device, const std::string& control = "default") {
        AlsaDriver::setShared(driver);
        AlsaAudioDevices::Names names;
        names.playback = names.capture = device;
        names.control = control;
        AlsaAudioDevices::setNames(names);
        Log::addDestination(log);
        session = std::make_shared<AlsaAudioSession>();
        session->setInterruptionObserver([this](Interruption i) {
            std::lock_guard lock(mutex);
            told.push_back(i);
        });
        AudioSession::setShared(session);
    }
    ~Rig() {
        AudioSession::setShared(nullptr);
        session.reset();
        Log::removeDestination(log);
        AlsaAudioDevices::setNames({});
        AlsaDriver::setShared(nullptr);
    }
    int count(Interruption i) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(told.begin(), told.end(), i));
    }
    int linesWith(const std::string& text) const {
        int n = 0;
        for (const auto& line : log->lines()) n += line.find(text) != std::string::npos;
        return n;
    }
};

// The reader link's unit (stereo big-endian out, mono in) with a callback that records each piece: its
// size, whether its captured samples run on without a gap inside it, and where they start and end.
struct Renderer {
    struct Piece {
        std::size_t frames;
        bool contiguous;
        std::int16_t first, last;
    };
    AlsaAudioUnit unit;
    std::mutex mutex;
    std::vector<Piece> pieces;

    Renderer() {
        unit.enableInput(true);
        unit.setOutputFormat({44100.0, 2, 16, true, true, true});
        unit.setInputFormat({44100.0, 1, 16, true, true, false});
        unit.setRenderCallback([this](std::size_t frames, std::uint8_t* out) {
            std::int16_t in[4096];
            if (frames > 4096 || unit.renderInput(frames, in) != 0) return -1;
            bool contiguous = true;
            for (std::size_t i = 1; i < frames; ++i) contiguous = contiguous && in[i] == (in[i - 1] + 1) % 32768;
            std::fill(out, out + frames * 4, std::uint8_t{0x5A});
            std::lock_guard lock(mutex);
            pieces.push_back({frames, contiguous, in[0], in[frames - 1]});
            return 0;
        });
    }
    std::vector<Piece> taken() {
        std::lock_guard lock(mutex);
        return pieces;
    }
};

// Real time, bounded: the render thread is a real thread even over the scripted card.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
    return condition();
}

}  // namespace

// Each fault a card can raise under the unit, one row each: what the device grants, its capture reads and
// playback writes. Every row that starts renders 512-frame pieces only, queues two pieces of silence before
// playback starts, recovers an xrun or a suspend and goes on, and ends a vanished device in one interruption
// that ends once the device is back.
TEST(AlsaScriptedDriver, Unit_CardFaults_EndInErrorOrInterruptionOnceAndRecover) {
    using Device = ScriptedAlsaDriver::Device;
    struct Case {
        const char* name;
        std::string device;
        Device card;
        std::vector<long> reads;
        std::vector<long> writes;
        int resumeResult;
        bool starts;
        std::size_t pieces;      // render callbacks
        std::uint64_t recovered; // xruns and suspends
        int gaps;                // pieces whose samples do not follow the previous piece's
        bool vanishes;
        int playbackStarts;
    };
    const Case cases[] = {
        {"clean periods", "hw:1", {}, {512, 512, 512}, {}, 0, true, 3, 0, 0, false, 1},
        {"short reads gathered", "hw:1", {}, {100, 412, 300, 212, 1, 511}, {}, 0, true, 3, 0, 0, false, 1},
        {"period of 480 granted", "hw:1", {{}, false, 480, 0}, {480, 480, 480, 480}, {}, 0, true, 2, 0, 0, false, 1},
        {"period of 1024 granted", "hw:1", {{}, false, 1024, 0}, {1024, 1024}, {}, 0, true, 2, 0, 0, false, 1},
        {"short playback writes", "hw:1", {}, {512, 512}, {512, 512, 100, 300, 112}, 0, true, 2, 0, 0, false, 1},
        {"capture overrun", "hw:1", {}, {512, 200, -EPIPE, 512, 512}, {}, 0, true, 3, 1, 1, false, 2},
        {"playback underrun", "hw:1", {}, {512, 512}, {512, 512, -EPIPE}, 0, true, 2, 1, 0, false, 2},
        {"suspend, resumed", "hw:1", {}, {512, -ESTRPIPE, 512}, {}, 0, true, 2, 1, 0, false, 1},
        {"suspend, cannot resume", "hw:1", {}, {512, -ESTRPIPE, 512}, {}, -ENOSYS, true, 2, 1, 0, false, 2},
        {"vanishes on read", "hw:1", {}, {512, -ENODEV}, {}, 0, true, 1, 0, 0, true, 1},
        {"vanishes on write", "hw:1", {}, {512, 512}, {512, 512, -ENODEV}, 0, true, 1, 0, 0, true, 1},
        {"link refused", "hw:1", {{}, false, 0, -ENOSYS}, {512, 512}, {}, 0, true, 2, 0, 0, false, 1},
        {"48 kHz only on hw:", "hw:1", {{48000}, false, 0, 0}, {512}, {}, 0, false, 0, 0, 0, false, 0},
        {"48 kHz only behind plughw:", "plughw:1", {{48000}, true, 0, 0}, {512, 512}, {}, 0, true, 2, 0, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.device);
        rig.driver->addDevice(c.device, c.card);
        rig.driver->scriptReads(c.device, c.reads);
        rig.driver->scriptWrites(c.device, c.writes);
        rig.driver->setResumeResult(c.resumeResult);
        Renderer r;
        const int rc = r.unit.initialize();
        if (!c.starts) {
            EXPECT_EQ(rc, -EINVAL);
            EXPECT_NE(r.unit.start(), 0);
            EXPECT_EQ(rig.linesWith("48000 Hz"), 1);
            EXPECT_EQ(rig.driver->stream(c.device, false).starts, 0);
            continue;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(r.unit.start(), 0);
        EXPECT_TRUE(
            waitFor([&] { return rig.session->isInterrupted() || rig.driver->waitForReadsUsed(c.device, 0ms); }));
        r.unit.stop();
        r.unit.uninitialize();

        const auto pieces = r.taken();
        EXPECT_EQ(pieces.size(), c.pieces);
        int gaps = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].frames, AlsaAudioUnit::kPeriodFrames);
            EXPECT_TRUE(pieces[i].contiguous) << "piece " << i;
            if (i > 0 && pieces[i].first != (pieces[i - 1].last + 1) % 32768) ++gaps;
        }
        EXPECT_EQ(gaps, c.gaps);
        EXPECT_EQ(r.unit.xrunsRecovered(), c.recovered);
        EXPECT_EQ(r.unit.grantedPeriodFrames(), c.card.periodFrames ? c.card.periodFrames : 512u);

        const auto out = rig.driver->stream(c.device, false);
        EXPECT_EQ(out.granted.rate, 44100u);
        EXPECT_EQ(out.startThreshold, 2 * AlsaAudioUnit::kPeriodFrames);
        EXPECT_EQ(out.queuedAtFirstStart, 2 * AlsaAudioUnit::kPeriodFrames);
        EXPECT_EQ(out.starts, c.playbackStarts);
        EXPECT_EQ(out.linked, c.card.linkError == 0);
        ASSERT_GE(out.written.size(), 4 * 2 * AlsaAudioUnit::kPeriodFrames);
        EXPECT_TRUE(std::all_of(out.written.begin(), out.written.begin() + 4 * 2 * 512, [](auto b) { return b == 0; }));
        EXPECT_GE(rig.driver->stream(c.device, true).starts, 1);

        rig.scheduler->runUntilIdle();
        EXPECT_EQ(rig.count(Interruption::Began), c.vanishes ? 1 : 0);
        rig.scheduler->runFor(3s);
        EXPECT_EQ(rig.count(Interruption::Ended), 0);
        if (!c.vanishes) continue;
        // Gone: it opens no more, so the polls keep waiting; back: the next poll ends the interruption.
        EXPECT_TRUE(rig.session->isInterrupted());
        rig.driver->reappear(c.device);
        rig.scheduler->runFor(AlsaAudioSession::kReturnPollPeriod);
        EXPECT_EQ(rig.count(Interruption::Ended), 1);
        EXPECT_FALSE(rig.session->isInterrupted());
        rig.scheduler->runFor(3s);
        EXPECT_EQ(rig.count(Interruption::Began), 1);
        EXPECT_EQ(rig.count(Interruption::Ended), 1);
    }
}

// A host that refuses real-time scheduling: the render thread goes on at normal priority, and says so in
// one info line however often the unit restarts.
TEST(AlsaScriptedDriver, Unit_RealtimeRefused_RendersWithOneInfoLine) {
    Rig rig("hw:1");
    rig.driver->addDevice("hw:1", {});
    rig.driver->setRealtimeRefused(true);
    rig.driver->scriptReads("hw:1", {512, 512});
    Renderer r;
    ASSERT_EQ(r.unit.initialize(), 0);
    ASSERT_EQ(r.unit.start(), 0);
    EXPECT_TRUE(rig.driver->waitForReadsUsed("hw:1", 5000ms));
    r.unit.stop();
    rig.driver->scriptReads("hw:1", {512});
    ASSERT_EQ(r.unit.start(), 0);
    EXPECT_TRUE(rig.driver->waitForReadsUsed("hw:1", 5000ms));
    r.unit.stop();
    EXPECT_EQ(r.taken().size(), 3u);
    EXPECT_EQ(rig.driver->realtimeRequests(), 2);
    EXPECT_EQ(rig.linesWith("real-time"), 1);
}

// The route from jack controls: the control device's own when it has them; else those of the card the
// device setting names; else the first card with a headphone or microphone jack; controls that cannot be
// read give no route.
TEST(AlsaScriptedDriver, Session_JackControls_RouteFromControlOrCard) {
    using Jacks = std::vector<AlsaDriver::Jack>;
    const Jacks headset{{"Headphone Jack", true}, {"Mic Jack", true}};
    const Jacks headphoneOnly{{"Headphone Jack", true}, {"Mic Jack", false}};
    const Jacks nothingPlugged{{"Headphone Jack", false}, {"Headset Mic Jack", false}};
    const Jacks hdmiOnly{{"HDMI/DP,pcm=3 Jack", true}};
    struct Card {
        std::string control;
        std::optional<Jacks> jacks;
    };
    struct Case {
        const char* name;
        std::string device;
        std::vector<Card> controls;  // "default" is the control device
        std::vector<std::string> cards;
        std::optional<std::string> route;
    };
    const Case cases[] = {
        {"control's own jacks", "default", {{"default", headphoneOnly}, {"hw:0", headset}}, {"hw:0"}, "Headphone"},
        {"sound server: first card with jacks",
         "default",
         {{"default", Jacks{}}, {"hw:0", hdmiOnly}, {"hw:1", headset}},
         {"hw:0", "hw:1"},
         "HeadsetInOut"},
        {"sound server: nothing plugged", "pulse", {{"hw:1", nothingPlugged}}, {"hw:1"}, "Speaker"},
        {"card named by the device",
         "plughw:CARD=USB,DEV=0",
         {{"default", Jacks{}}, {"hw:0", headset}, {"hw:USB", headphoneOnly}},
         {"hw:0", "hw:USB"},
         "Headphone"},
        {"named card without jacks",
         "hw:2,0",
         {{"hw:0", headphoneOnly}, {"hw:2", Jacks{}}},
         {"hw:0", "hw:2"},
         "HeadsetInOut"},
        {"no card has jacks", "default", {{"hw:0", hdmiOnly}}, {"hw:0"}, "HeadsetInOut"},
        {"control unreadable", "default", {{"default", std::nullopt}}, {}, std::nullopt},
        {"named card unreadable", "hw:1", {{"hw:1", std::nullopt}}, {"hw:1"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.device);
        for (const auto& card : c.controls) rig.driver->setJacks(card.control, card.jacks);
        rig.driver->setCards(c.cards);
        EXPECT_EQ(rig.session->currentRouteName(), c.route);
    }
}

// The card found to carry the jacks is read first next time (unreadable: no route); when it no longer has
// jacks the cards are searched anew.
TEST(AlsaScriptedDriver, Session_JackCardChanges_SearchedAgain) {
    using Jacks = std::vector<AlsaDriver::Jack>;
    Rig rig("default");
    rig.driver->setJacks("hw:0", Jacks{{"Headphone Jack", true}});
    rig.driver->setCards({"hw:0"});
    EXPECT_EQ(rig.session->currentRouteName(), std::optional<std::string>("Headphone"));
    rig.driver->setJacks("hw:0", std::nullopt);
    EXPECT_EQ(rig.session->currentRouteName(), std::nullopt);
    rig.driver->setJacks("hw:3", Jacks{{"Headphone Jack", true}, {"Mic Jack", true}});
    rig.driver->setCards({"hw:0", "hw:3"});
    rig.driver->setJacks("hw:0", Jacks{});
    EXPECT_EQ(rig.session->currentRouteName(), std::optional<std::string>("HeadsetInOut"));
}

// The volume and gain elements are opened once and kept; a failing element is opened again once and the
// call still answers; an element that is not there is tried again only after a second.
TEST(AlsaScriptedDriver, Session_MixerElements_OpenedOnceReopenedOnFailure) {
    Rig rig("hw:1", "hw:1");
    rig.driver->addMixerElement("hw:1", "Master", 0.25f, false);
    rig.driver->addMixerElement("hw:1", "Capture", 0.0f, true);
    for (int tick = 0; tick < 10; ++tick) EXPECT_FLOAT_EQ(rig.session->outputVolume(), 0.25f);
    EXPECT_TRUE(rig.session->setOutputVolume(0.8f));
    EXPECT_TRUE(rig.session->hasVolumeControl());
    EXPECT_EQ(rig.driver->mixerOpens(), 1);
    EXPECT_TRUE(rig.session->isInputGainSettable());
    EXPECT_TRUE(rig.session->setInputGain(1.0f));
    EXPECT_EQ(rig.driver->mixerOpens(), 2);
    EXPECT_FLOAT_EQ(rig.driver->captureVolume("hw:1", "Capture"), 1.0f);

    rig.driver->breakOpenMixers();
    EXPECT_FLOAT_EQ(rig.session->outputVolume(), 0.8f);
    EXPECT_TRUE(rig.session->setInputGain(0.5f));
    EXPECT_EQ(rig.driver->mixerOpens(), 4);
    EXPECT_FLOAT_EQ(rig.session->outputVolume(), 0.8f);
    EXPECT_EQ(rig.driver->mixerOpens(), 4);

    // An element not there: no volume control, and the 0.2 s volume ticks do not reopen it each time.
    auto names = AlsaAudioDevices::names();
    names.volumeElement = "Headphone";
    AlsaAudioDevices::setNames(names);
    EXPECT_FALSE(rig.session->hasVolumeControl());
    EXPECT_FALSE(rig.session->setOutputVolume(0.5f));
    rig.scheduler->runFor(200ms);
    EXPECT_FLOAT_EQ(rig.session->outputVolume(), 0.0f);
    EXPECT_EQ(rig.driver->mixerOpens(), 5);
    rig.driver->addMixerElement("hw:1", "Headphone", 0.6f, false);
    rig.scheduler->runFor(AlsaAudioSession::kMixerRetryPeriod);
    EXPECT_FLOAT_EQ(rig.session->outputVolume(), 0.6f);
    EXPECT_EQ(rig.driver->mixerOpens(), 6);
}
