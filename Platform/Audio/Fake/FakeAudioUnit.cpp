/*
 * Stands in for a real audio unit. Each set-up call asks the line whether that step is to fail
 * and, if not, stores its argument; start and stop tell the line which unit is running, and render
 * passes one period to the stored callback. The line is held weakly: once it is gone, set-up steps
 * go through as if no failure were set, while renderInput fails.
 */
#include "Platform/Audio/Fake/FakeAudioUnit.h"

#include "Platform/Audio/Fake/FakeAudioLine.h"

namespace platform {

namespace {
constexpr int kStepFailed = -50;
}

FakeAudioUnit::FakeAudioUnit(std::weak_ptr<FakeAudioLine> line) : line_(std::move(line)) {}

// The line refers to the running unit by plain pointer, so it has to hear of the end before the
// object goes.
FakeAudioUnit::~FakeAudioUnit() {
    if (auto line = line_.lock()) line->unitStopped(this);
}

// Returns from the calling method, so a failed step stores nothing and the earlier value stays.
#define FAKE_STEP(step)                                               \
    do {                                                              \
        auto line = line_.lock();                                     \
        if (line && line->stepFails(FakeAudioLine::Step::step)) return kStepFailed; \
    } while (0)

int FakeAudioUnit::enableInput(bool enable) {
    FAKE_STEP(EnableInput);
    inputEnabled_ = enable;
    return 0;
}
int FakeAudioUnit::setOutputFormat(const AudioStreamFormat& format) {
    FAKE_STEP(OutputFormat);
    outputFormat_ = format;
    return 0;
}
int FakeAudioUnit::setInputFormat(const AudioStreamFormat& format) {
    FAKE_STEP(InputFormat);
    inputFormat_ = format;
    return 0;
}
int FakeAudioUnit::setRenderCallback(RenderCallback callback) {
    FAKE_STEP(RenderCallback);
    callback_ = std::move(callback);
    return 0;
}
int FakeAudioUnit::initialize() {
    FAKE_STEP(Initialize);
    initialized_ = true;
    return 0;
}
int FakeAudioUnit::start() {
    FAKE_STEP(Start);
    if (!initialized_) return kStepFailed;
    started_ = true;
    if (auto line = line_.lock()) line->unitStarted(this);
    return 0;
}
// The unit is stopped and the line told before the failure is asked for: a stop that answers an
// error has still stopped.
int FakeAudioUnit::stop() {
    started_ = false;
    auto line = line_.lock();
    if (line) line->unitStopped(this);
    if (line && line->stepFails(FakeAudioLine::Step::Stop)) return kStepFailed;
    return 0;
}
int FakeAudioUnit::uninitialize() {
    initialized_ = false;
    return 0;
}

#undef FAKE_STEP

int FakeAudioUnit::renderInput(std::size_t frames, std::int16_t* into) {
    auto line = line_.lock();
    if (!line || !inputEnabled_) return kStepFailed;
    return line->renderInput(frames, into);
}

int FakeAudioUnit::render(std::size_t frames, std::vector<std::uint8_t>& output) {
    // Zeroed first, so a missing callback gives silence: 512 frames of 4 bytes make 2048 zero
    // bytes.
    output.assign(frames * static_cast<std::size_t>(outputFormat_.bytesPerFrame()), 0);
    if (!callback_) return 0;
    return callback_(frames, output.data());
}

}  // namespace platform
