// The fake line's audio unit: each set-up step may fail on the line's cue;
// once started, the line runs one period of its callback per 512 frames of
// virtual time on the queue "audio render". Owned by its maker; the line
// only points at the running one.
#pragma once

#include "Platform/Audio/AudioUnit.h"

#include <memory>
#include <vector>

namespace platform {

class FakeAudioLine;

class FakeAudioUnit : public AudioUnit {
public:
    explicit FakeAudioUnit(std::weak_ptr<FakeAudioLine> line);
    ~FakeAudioUnit() override;

    int enableInput(bool enable) override;
    int setOutputFormat(const AudioStreamFormat& format) override;
    int setInputFormat(const AudioStreamFormat& format) override;
    int setRenderCallback(RenderCallback callback) override;
    int initialize() override;
    int start() override;
    int stop() override;
    int uninitialize() override;
    int renderInput(std::size_t frames, std::int16_t* into) override;

    const AudioStreamFormat& outputFormat() const { return outputFormat_; }
    const AudioStreamFormat& inputFormat() const { return inputFormat_; }
    bool inputEnabled() const { return inputEnabled_; }
    // The line's period: the callback into the output buffer.
    int render(std::size_t frames, std::vector<std::uint8_t>& output);

private:
    std::weak_ptr<FakeAudioLine> line_;
    bool inputEnabled_ = false;
    bool initialized_ = false;
    bool started_ = false;
    AudioStreamFormat outputFormat_;
    AudioStreamFormat inputFormat_;
    RenderCallback callback_;
};

}  // namespace platform
