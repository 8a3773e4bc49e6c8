// The simulated card reader on the audio-jack line: the far end of the
// fake loopback line (a FakeAudioPeer), with the same link-independent
// script as the other links (a SimulatedReader made with no environment).
// It hears each burst the phone plays (a burst ends after 64 silent
// frames), takes the bytes from it with its own modem, drops the audio
// preamble (zero bytes and the 01 sync) and hands the script what the
// other links would carry:
// - a current-protocol command (volume byte, status, block, length, data,
//   CRC-8) becomes a C11 frame;
// - a legacy frame (CmdID, status, two length bytes, data, CRC-8, dummy bytes) becomes
//   a stuffed AA ... BB frame;
// and sends the script's answers back as Manchester at `answerRate`.
// With `listenRate` 0 it tells each burst's form and rate by itself (a
// reader that hears Init at 3,000 bit/s and the commands after it as
// symbols); a frame that is no current-protocol command is then tried as a
// legacy frame (the Init "P"). A burst of the square tones is kept as its
// tones (frequency and length) and may be answered with a C11 frame.
//
//     auto reader = SimulatedAudioReader::make({11025, 7350, false});
//     line->setPeer(reader);
//     reader->script().onCommand("8001").noAck().answer(payload);
//
// Owned by the test (shared); runs on the fake line's render queue, the
// script on its own queue (both on the virtual clock).
#pragma once

#include "Platform/Audio/Fake/FakeAudioPeer.h"
#include "Simulators/SimulatedAudioModem.h"
#include "Simulators/SimulatedReader.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace simulators {

class SimulatedAudioReader : public platform::FakeAudioPeer,
                             public std::enable_shared_from_this<SimulatedAudioReader> {
public:
    struct Options {
        double listenRate = 11025;  // the phone's output bit rate; 0: each burst's own
        double answerRate = 7350;
        bool legacyFrames = false;  // commands are legacy frames (older reader families)
        SimulatedReader::Options script;
    };

    static std::shared_ptr<SimulatedAudioReader> make(Options options);

    SimulatedReader& script() { return *script_; }
    // Every burst's bytes as heard (preamble included), and the waveform form.
    std::vector<platform::Bytes> heard() const;
    std::vector<SimulatedAudioModem::Form> forms() const;
    // Frames sent so far, as bytes.
    std::vector<platform::Bytes> sent() const;

    // One steady tone of a tone burst.
    struct Tone {
        double frequency = 0;  // hertz, to the nearest 50
        double seconds = 0;
    };
    std::vector<Tone> tones() const;
    // Each later tone burst is answered with a C11 frame around `channelData`.
    void answerTones(platform::Bytes channelData);

    void exchange(const std::int16_t* played, std::int16_t* answer, std::size_t frames) override;

private:
    explicit SimulatedAudioReader(Options options) : options_(std::move(options)) {}
    void burstEnded();
    void takeFrame(const platform::Bytes& body);
    // The square-wave rate of a burst, from its preamble's transitions.
    static double squareWaveRate(const std::vector<std::int16_t>& burst);
    static std::vector<Tone> tonesOf(const std::vector<std::int16_t>& burst);

    const Options options_;
    std::shared_ptr<SimulatedReader> script_;
    mutable std::mutex mutex_;
    std::vector<std::int16_t> burst_;
    std::size_t silentRun_ = 0;
    std::deque<std::int16_t> outgoing_;
    std::vector<platform::Bytes> heard_;
    std::vector<SimulatedAudioModem::Form> forms_;
    std::vector<platform::Bytes> sent_;
    std::vector<Tone> tones_;
    std::optional<platform::Bytes> toneAnswer_;
};

}  // namespace simulators
