// CH3_AE_CommandGenerator: turns a command's framed bytes into the 16-bit
// stereo waveform an audio-jack reader hears (pairs of clock and data values,
// one pair per frame at 44,100 frames/s) and plays it, a tone, or silence
// from the render callback. Three encodings: the clock/data square wave at
// the output bit rate, the symbol encoder at 11,025 bit/s (4 frames a bit)
// and, in mode 2, the two-tone encoding (12 values a 1, 8 values a 0). The
// playback routine is chosen by the callback code (1, 3, 4, 6) and writes
// 4 bytes a frame, left then right, each big-endian.
//
// Requests (GenerateTone_*, Clear, the settings) come from the channel
// controller's send thread and its caller's thread, serialised by a lock of
// their own. The render thread never locks: a request builds a complete new
// waveform in the buffer not being played, then flips `isUseWavResult1` and
// sets `isNeedToResetPacket` (release); the render thread reads the flags
// (acquire) and marks the buffer it plays for the length of its call, and a
// request waits for it to leave a buffer before reusing it, so two quick
// requests never write the buffer still playing. Nothing is allocated on
// the render thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace trovix {

class CH3_AE_CommandGenerator {
public:
    CH3_AE_CommandGenerator();
    ~CH3_AE_CommandGenerator();
    CH3_AE_CommandGenerator(const CH3_AE_CommandGenerator&) = delete;
    CH3_AE_CommandGenerator& operator=(const CH3_AE_CommandGenerator&) = delete;

    void setAudioCallbackCode(int code);
    void setCmdOutputFrequency(double bitsPerSecond);
    int audioCallbackCode() const { return audioCallbackCode_.load(); }
    double cmdOutputFrequency() const { return cmdOutputFrequency_.load(); }
    static double getSampleRate() { return 44100.0; }

    void GenerateTone_Command(const platform::Bytes& command, int wavLength, int mode = 0);
    void GenerateTone_FreqAndCommand(double frequency, double playTimeInSecond, const platform::Bytes& command,
                                     int wavLength, int mode = 0);
    void GenerateTone_Frequency(double frequency, double playTimeInSecond);
    void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                double playTimeInSecond2);
    void GenerateTone_PlayZero();
    void GenerateTone_PlayNonStopPowerFreq();
    void Clear();

    // Render thread: fills `frames` frames of 4 bytes.
    void playerCallbackHandler(std::size_t frames, std::uint8_t* output);

    static std::string decimalToBinary(long long value);

    // ---- Observations (tests)
    // The current waveform (the buffer `isUseWavResult1` names).
    std::vector<std::int16_t> currentWaveform() const;
    bool isPlayZero() const { return isPlayZero_.load(); }
    bool isUseWavResult1() const { return isUseWavResult1_.load(); }
    // The address of each buffer's storage (null when none), to see reuse.
    const std::int16_t* bufferStorage(int index) const { return buffers_[index].data.load(); }

private:
    struct Buffer {
        std::atomic<std::int16_t*> data{nullptr};
        std::atomic<int> length{0};
    };
    void waitForRenderToLeave(int index) const;
    void freeBuffer(int index);
    void writeBit(std::int16_t* scratch, int capacity, int& position, int bit, int mode, bool symbols);
    void clearLocked();

    void playC01(std::size_t frames, std::uint8_t* out, const std::int16_t* wave, int length, bool c06);
    void playC03(std::size_t frames, std::uint8_t* out, const std::int16_t* wave, int length);
    void playC04(std::size_t frames, std::uint8_t* out, const std::int16_t* wave, int length);
    double toneValue(double frequency, long long position) const;

    mutable std::mutex requestMutex_;
    std::atomic<double> cmdOutputFrequency_{3000.0};
    std::atomic<int> audioCallbackCode_{0};
    Buffer buffers_[2];
    std::atomic<bool> isUseWavResult1_{true};
    std::atomic<bool> isNeedToResetPacket_{false};
    std::atomic<bool> isPlayZero_{true};
    std::atomic<bool> isPlayFrequencyAndNonCmd_{false};
    std::atomic<bool> isPlayPrefixFreq_{false};
    std::atomic<bool> isPlayNonStopPowerFreq_{false};
    std::atomic<double> freqRate_Prefix_{0}, freqPlayTimeInSecond_Prefix_{0}, freqRate2_{0},
        freqPlayTimeInSecond2_{0};
    // Which buffer the render thread is reading (-1 none).
    mutable std::atomic<int> inRender_{-1};
    // Render thread only.
    long long totalPlayedPackage_ = 0;
    // Request side only.
    std::uint8_t prevState_[2] = {0, 0};
};

}  // namespace trovix
