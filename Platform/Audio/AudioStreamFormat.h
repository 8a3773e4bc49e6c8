// The layout of linear PCM samples an audio unit reads or writes: rate,
// channels, bits per channel, byte order. Plain value; any thread.
#pragma once

namespace platform {

struct AudioStreamFormat {
    double sampleRate = 44100.0;
    int channelsPerFrame = 1;
    int bitsPerChannel = 16;
    bool isSignedInteger = true;
    bool isPacked = true;
    bool isBigEndian = false;

    int bytesPerFrame() const { return channelsPerFrame * bitsPerChannel / 8; }
    bool operator==(const AudioStreamFormat&) const = default;
};

}  // namespace platform
