// The loopback audio line for tests: a fake session and fake units on the
// virtual-time scheduler, one buffer of 512 frames per period (512/44,100 s).
// Per period the running unit pulls the microphone samples waiting on the
// line, runs its render callback, takes the data channel of what was played
// (the first sample of each frame) and hands it to the far end: the echo
// (the played samples come straight back) or a peer (the simulated reader).
// What the far end answers travels back through the line's knobs, in this
// order: latency (whole frames, once at the start), clock drift (the far end
// runs fast or slow by so many parts per million), a one-pole low-pass, the
// level, the DC offset and seeded Gaussian noise at an SNR against the full
// scale at that level; dropouts cut the microphone to 0 over frame ranges of
// the input timeline (frames since the unit started).
//
// Session knobs: the routes the route look-ups answer in turn (the last one
// repeats; nullopt: unreadable), activation failure, other audio playing, the
// record permission (and whether it answers at once), input available, gain
// settable, a volume control and the hardware volume, interruptions on cue,
// a set-up step of the unit that fails, input renders that fail.
//
//     auto line = FakeAudioLine::install();   // AudioSession::shared(), AudioUnit::make()
//     line->setPeer(reader);  line->knobs().level = 0.3;
//
// Owned by the test (shared); the test's thread sets the knobs and drives
// the scheduler; the render work runs as tasks of the queue "audio render".
#pragma once

#include "Platform/Audio/Fake/FakeAudioPeer.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace platform {

class FakeAudioSession;
class TaskQueue;
class FakeAudioUnit;

class FakeAudioLine : public std::enable_shared_from_this<FakeAudioLine> {
public:
    static constexpr std::size_t kPeriodFrames = 512;

    struct Knobs {
        double level = 1.0;
        double dcOffset = 0.0;                                    // in sample units
        double lowPassHz = 0.0;                                   // 0: off
        double snrDb = std::numeric_limits<double>::infinity();  // infinity: no noise
        std::uint32_t noiseSeed = 1;
        double driftPpm = 0.0;
        std::size_t latencyFrames = 0;
    };

    // The unit's set-up steps, for `failSetupStep`.
    enum class Step { Create, EnableInput, OutputFormat, InputFormat, RenderCallback, Initialize, Start, Stop };

    // Makes a line and installs its session and unit factory process-wide.
    static std::shared_ptr<FakeAudioLine> install();
    // Puts the real (ALSA) session and unit back.
    static void uninstall();

    Knobs& knobs() { return knobs_; }
    void addDropout(std::uint64_t startFrame, std::uint64_t frames);
    // Null: the echo.
    void setPeer(std::shared_ptr<FakeAudioPeer> peer);

    // ---- Session knobs (see FakeAudioSession for what they change)
    FakeAudioSession& session() { return *session_; }
    std::shared_ptr<FakeAudioSession> sharedSession() const { return session_; }

    // ---- Unit knobs
    // The step fails with status -50 for the next `times` set-ups.
    void failSetupStep(Step step, int times = 1);
    void failInputRenders(int count) { failingRenders_ = count; }

    // ---- Observations
    std::uint64_t periodsRendered() const { return periods_; }
    std::size_t unitsMade() const { return unitsMade_; }
    bool isRunning() const;
    // Every frame played on the data channel since the line was made.
    const std::vector<std::int16_t>& played() const { return played_; }
    void clearPlayed() { played_.clear(); }

    // ---- For the fake unit
    std::shared_ptr<FakeAudioUnit> makeUnit(int* status);
    bool stepFails(Step step);
    void unitStarted(FakeAudioUnit* unit);
    void unitStopped(FakeAudioUnit* unit);
    // One period: the microphone in, the callback, the far end.
    void runPeriod(FakeAudioUnit& unit);
    // Render thread: the microphone samples of the period being rendered.
    int renderInput(std::size_t frames, std::int16_t* into);

private:
    FakeAudioLine();
    void carryBack(const std::vector<std::int16_t>& answer);

    Knobs knobs_;
    std::shared_ptr<FakeAudioSession> session_;
    std::shared_ptr<FakeAudioPeer> peer_;
    std::shared_ptr<TaskQueue> renderQueue_;
    std::vector<std::pair<Step, int>> failingSteps_;
    int failingRenders_ = 0;
    FakeAudioUnit* running_ = nullptr;
    TaskHandle periodTask_;
    std::size_t unitsMade_ = 0;
    std::uint64_t periods_ = 0;

    // The microphone line: samples waiting to be heard, and the period's.
    std::deque<double> line_;
    std::vector<std::int16_t> input_;
    std::uint64_t inputFrame_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> dropouts_;
    bool latencyAdded_ = false;
    // Drift resampler and filter state.
    std::vector<double> pending_;
    double phase_ = 0;
    double lowPassState_ = 0;
    std::optional<std::mt19937> noise_;
    std::vector<std::int16_t> played_;
};

}  // namespace platform
