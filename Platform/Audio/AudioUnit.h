// A full-duplex audio unit: the microphone in and the output out, at one
// rate, driven by one render callback per output buffer. The callback runs on
// the unit's render thread; inside it, `renderInput` pulls the same number of
// microphone frames. Nothing on that thread may allocate or block.
//
// Set-up is a sequence of steps, each answering a status (0 success),
// so that the owner can name the step that failed:
//     make → enableInput → setOutputFormat → setInputFormat →
//     setRenderCallback → initialize → start;   stop → uninitialize.
// The output format is what the callback writes; the input format is what
// `renderInput` delivers (samples in host order when little-endian is asked).
//
// `make` uses the installed factory (tests install the fake line's); the
// default is the ALSA unit (AlsaAudioUnit). Owned by whoever made it; the set-up
// calls come from one thread at a time.
#pragma once

#include "Platform/Audio/AudioStreamFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class AudioUnit {
public:
    // Fills `output` (`frames` frames in the output format) and answers a
    // status; a non-zero status is handed back to the audio system.
    using RenderCallback = std::function<int(std::size_t frames, std::uint8_t* output)>;

    virtual ~AudioUnit();

    virtual int enableInput(bool enable) = 0;
    virtual int setOutputFormat(const AudioStreamFormat& format) = 0;
    virtual int setInputFormat(const AudioStreamFormat& format) = 0;
    virtual int setRenderCallback(RenderCallback callback) = 0;
    virtual int initialize() = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual int uninitialize() = 0;

    // Render thread, inside the callback only: `frames` mono 16-bit samples.
    virtual int renderInput(std::size_t frames, std::int16_t* into) = 0;

    using Factory = std::function<std::shared_ptr<AudioUnit>(int* status)>;
    // A new unit, or null with `status` set (non-zero) when none can be made.
    static std::shared_ptr<AudioUnit> make(int* status);
    // Empty goes back to the ALSA unit.
    static void setFactory(Factory factory);
};

}  // namespace platform
