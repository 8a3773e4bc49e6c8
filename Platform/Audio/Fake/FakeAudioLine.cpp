/*
 * Simulates a sound card in blocks of 512 frames. A repeating task calls runPeriod, which turns
 * waiting line samples into microphone input, lets the running unit render, and passes the result
 * to the peer or straight back. carryBack then distorts the answer and appends it to line_, so
 * what is played in one period is heard in a later one at the earliest. Resampler, filter and
 * noise state carry over between periods and are not reset when a unit starts.
 */
#include "Platform/Audio/Fake/FakeAudioLine.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/Fake/FakeAudioSession.h"
#include "Platform/Audio/Fake/FakeAudioUnit.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {
constexpr double kSampleRate = 44100.0;
constexpr int kStepFailed = -50;
}  // namespace

FakeAudioLine::FakeAudioLine() : session_(std::make_shared<FakeAudioSession>()) {}

std::shared_ptr<FakeAudioLine> FakeAudioLine::install() {
    // The constructor is private, so make_shared cannot reach it. The line must be owned by a
    // shared_ptr before makeUnit or unitStarted calls weak_from_this.
    std::shared_ptr<FakeAudioLine> line(new FakeAudioLine());
    AudioSession::setShared(line->session_);
    // Held weakly so that the installed factory does not keep a dropped line alive; once the line
    // is gone, making a unit fails with -50.
    std::weak_ptr<FakeAudioLine> weak = line;
    AudioUnit::setFactory([weak](int* status) -> std::shared_ptr<AudioUnit> {
        auto l = weak.lock();
        if (!l) {
            *status = kStepFailed;
            return nullptr;
        }
        return l->makeUnit(status);
    });
    return line;
}

void FakeAudioLine::uninstall() {
    AudioSession::setShared(nullptr);
    AudioUnit::setFactory({});
}

void FakeAudioLine::addDropout(std::uint64_t startFrame, std::uint64_t frames) {
    // Stored as a half-open range: start 100 with 50 frames silences frames 100 to 149.
    dropouts_.emplace_back(startFrame, startFrame + frames);
}

void FakeAudioLine::setPeer(std::shared_ptr<FakeAudioPeer> peer) { peer_ = std::move(peer); }

void FakeAudioLine::failSetupStep(Step step, int times) { failingSteps_.emplace_back(step, times); }

bool FakeAudioLine::isRunning() const { return running_ != nullptr; }

std::shared_ptr<FakeAudioUnit> FakeAudioLine::makeUnit(int* status) {
    if (stepFails(Step::Create)) {
        *status = kStepFailed;
        return nullptr;
    }
    ++unitsMade_;
    return std::make_shared<FakeAudioUnit>(weak_from_this());
}

bool FakeAudioLine::stepFails(Step step) {
    // Entries for the same step add up: the first with a count left is used, and spent ones stay
    // in the list and are skipped.
    for (auto& [s, times] : failingSteps_)
        if (s == step && times > 0) {
            --times;
            return true;
        }
    return false;
}

void FakeAudioLine::unitStarted(FakeAudioUnit* unit) {
    // A repeated start of the running unit must not reset the input timeline that dropouts are
    // measured on.
    if (running_ == unit) return;
    running_ = unit;
    if (!renderQueue_) renderQueue_ = Scheduler::current()->makeSerialQueue("audio render");
    periodTask_.cancel();
    inputFrame_ = 0;
    // 512 / 44100 s is about 11.6 ms, cut to whole ticks of Duration.
    const auto period = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(static_cast<double>(kPeriodFrames) / kSampleRate));
    // The line owns the task handle, so a strong capture could keep the line alive through its own
    // task. The running_ test covers a tick that comes after the unit stopped.
    std::weak_ptr<FakeAudioLine> weak = weak_from_this();
    periodTask_ = renderQueue_->postRepeating(period, [weak] {
        auto line = weak.lock();
        if (line && line->running_) line->runPeriod(*line->running_);
    });
}

void FakeAudioLine::unitStopped(FakeAudioUnit* unit) {
    // A late stop from a unit that another has replaced must not halt the current one.
    if (running_ != unit) return;
    running_ = nullptr;
    periodTask_.cancel();
}

int FakeAudioLine::renderInput(std::size_t frames, std::int16_t* into) {
    if (failingRenders_ > 0) {
        --failingRenders_;
        return kStepFailed;
    }
    // Nothing is consumed here, so a second call in the same period delivers the same samples. A
    // request for 600 frames gets 512 samples and 88 zeros.
    const std::size_t n = std::min(frames, input_.size());
    std::copy_n(input_.begin(), n, into);
    std::fill(into + n, into + frames, std::int16_t{0});
    return 0;
}

void FakeAudioLine::runPeriod(FakeAudioUnit& unit) {
    ++periods_;
    // The microphone: what the line carries now (latency first), with dropouts.
    if (!latencyAdded_) {
        // Inserted once, in the first period, so latencyFrames has to be set before then. No
        // answer can be heard before frame 512; a latency of 1000 moves the first one to frame
        // 1000.
        line_.insert(line_.begin(), knobs_.latencyFrames, knobs_.dcOffset);
        latencyAdded_ = true;
    }
    input_.assign(kPeriodFrames, 0);
    for (std::size_t i = 0; i < kPeriodFrames; ++i) {
        // An empty line rests at the DC offset, not at 0.
        double v = knobs_.dcOffset;
        if (!line_.empty()) {
            v = line_.front();
            line_.pop_front();
        }
        const std::uint64_t frame = inputFrame_ + i;
        bool dropped = std::any_of(dropouts_.begin(), dropouts_.end(),
                                   [frame](const auto& d) { return frame >= d.first && frame < d.second; });
        // A dropped frame has already been taken off the line, so a dropout loses samples and does
        // not delay them. Values beyond 16 bits saturate: 40000 becomes 32767.
        input_[i] = dropped ? 0 : static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    inputFrame_ += kPeriodFrames;

    std::vector<std::uint8_t> output;
    unit.render(kPeriodFrames, output);
    // The data channel as the far end hears it: the first sample of each frame.
    const auto& format = unit.outputFormat();
    // At least 2, because two bytes are read per frame. For 16-bit stereo it is 4, so sample i
    // starts at byte 4i and the second channel is skipped.
    const std::size_t bytesPerFrame = static_cast<std::size_t>(std::max(2, format.bytesPerFrame()));
    std::vector<std::int16_t> played(kPeriodFrames, 0);
    for (std::size_t i = 0; i < kPeriodFrames && (i + 1) * bytesPerFrame <= output.size(); ++i) {
        const std::uint8_t* p = output.data() + i * bytesPerFrame;
        const auto hi = format.isBigEndian ? p[0] : p[1];
        const auto lo = format.isBigEndian ? p[1] : p[0];
        played[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo));
    }
    played_.insert(played_.end(), played.begin(), played.end());

    std::vector<std::int16_t> answer(kPeriodFrames, 0);
    if (peer_)
        peer_->exchange(played.data(), answer.data(), kPeriodFrames);
    else
        answer = played;
    carryBack(answer);
}

void FakeAudioLine::carryBack(const std::vector<std::int16_t>& answer) {
    // Clock drift: the far end's samples, read at (1 + ppm) of our rate.
    pending_.insert(pending_.end(), answer.begin(), answer.end());
    // At 100 ppm the step is 1.0001, so about 10,000 answered samples shrink to 9,999.
    const double step = 1.0 + knobs_.driftPpm * 1e-6;
    std::vector<double> resampled;
    // Interpolation needs the next sample too, so the last one waits in pending_. Without drift
    // the first period yields 511 samples and later ones 512.
    while (phase_ + 1 < static_cast<double>(pending_.size())) {
        const auto i = static_cast<std::size_t>(phase_);
        const double f = phase_ - static_cast<double>(i);
        resampled.push_back(pending_[i] * (1 - f) + pending_[i + 1] * f);
        phase_ += step;
    }
    // Only whole samples are dropped; the fraction stays in phase_ so that the next period
    // continues without a jump. A phase of 511.05 drops 511 and leaves 0.05.
    const auto used = static_cast<std::size_t>(phase_);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(std::min(used, pending_.size())));
    phase_ -= static_cast<double>(used);

    // The weight of the previous output: at 4410 Hz it is about 0.53, so each new sample counts
    // for 0.47. With the filter off it is 0 and samples pass unchanged.
    const double a = knobs_.lowPassHz > 0 ? std::exp(-2 * std::numbers::pi * knobs_.lowPassHz / kSampleRate) : 0.0;
    std::normal_distribution<double> gauss(0.0, 1.0);
    const bool noisy = std::isfinite(knobs_.snrDb);
    // Seeded once, in the first noisy period; a later change of noiseSeed has no effect.
    if (noisy && !noise_) noise_.emplace(knobs_.noiseSeed);
    // At level 1 and 20 dB the deviation is 32767 / 10 = 3276.7.
    const double sigma = noisy ? knobs_.level * 32767.0 / std::pow(10.0, knobs_.snrDb / 20.0) : 0.0;
    for (double x : resampled) {
        lowPassState_ = (1 - a) * x + a * lowPassState_;
        double v = lowPassState_ * knobs_.level + knobs_.dcOffset;
        if (noisy) v += sigma * gauss(*noise_);
        line_.push_back(v);
    }
}

}  // namespace platform
