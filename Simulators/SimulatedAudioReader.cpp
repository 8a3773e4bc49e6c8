/*
 * Listens to the phone's samples and plays the script's answers into the same exchange call.
 * exchange gathers a burst until silence ends it, then burstEnded either reads it as tones or
 * demodulates it and passes what follows the sync to takeFrame, which rebuilds a frame for the
 * script. Answers come back through the transmitter set in make and wait in outgoing_ until
 * exchange drains them. mutex_ guards the buffers and records shared by these paths and is
 * released before the script is called.
 */
#include "Simulators/SimulatedAudioReader.h"

#include "Simulators/SimulatedReaderCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace simulators {

std::shared_ptr<SimulatedAudioReader> SimulatedAudioReader::make(Options options) {
    auto options2 = options.script;
    std::shared_ptr<SimulatedAudioReader> reader(new SimulatedAudioReader(std::move(options)));
    reader->script_ = SimulatedReader::make(nullptr, options2);
    // The script keeps this callback and the reader owns the script, so a strong pointer here
    // would form a cycle and neither would be freed.
    std::weak_ptr<SimulatedAudioReader> weak = reader;
    reader->script_->setTransmitter([weak](const platform::Bytes& bytes) {
        auto self = weak.lock();
        if (!self) return;
        // The wave is made before the lock is taken, so exchange does not wait for it.
        auto wave = SimulatedAudioModem::transmit(bytes, self->options_.answerRate);
        std::lock_guard lock(self->mutex_);
        self->sent_.push_back(bytes);
        // Silence of 200 frames, about 4.5 ms, goes before each answer and keeps queued answers
        // apart.
        self->outgoing_.insert(self->outgoing_.end(), 200, 0);
        self->outgoing_.insert(self->outgoing_.end(), wave.begin(), wave.end());
    });
    return reader;
}

std::vector<platform::Bytes> SimulatedAudioReader::heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
}

std::vector<SimulatedAudioModem::Form> SimulatedAudioReader::forms() const {
    std::lock_guard lock(mutex_);
    return forms_;
}

std::vector<platform::Bytes> SimulatedAudioReader::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void SimulatedAudioReader::exchange(const std::int16_t* played, std::int16_t* answer, std::size_t frames) {
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < frames; ++i) {
            answer[i] = 0;
            if (!outgoing_.empty()) {
                answer[i] = outgoing_.front();
                outgoing_.pop_front();
            }
            if (played[i] != 0) {
                burst_.push_back(played[i]);
                silentRun_ = 0;
            } else if (!burst_.empty()) {
                // Zeros inside a burst are kept because the symbol form uses them as data; zeros
                // before it are not stored.
                burst_.push_back(0);
                if (++silentRun_ >= 64) ended = true;
            }
        }
    }
    // Called after the lock is released, as burstEnded locks mutex_ itself and std::mutex is not
    // recursive.
    if (ended) burstEnded();
}

namespace {

// The level of the phone's square tones (a command's square wave swings
// between the full-scale values instead).
constexpr int kToneLevel = 32760;
constexpr std::size_t kToneBlock = 441;  // 10 ms

std::size_t firstSound(const std::vector<std::int16_t>& burst) {
    std::size_t i = 0;
    while (i < burst.size() && burst[i] == 0) ++i;
    return i;
}

}  // namespace

std::vector<SimulatedAudioReader::Tone> SimulatedAudioReader::tones() const {
    std::lock_guard lock(mutex_);
    return tones_;
}

void SimulatedAudioReader::answerTones(platform::Bytes channelData) {
    std::lock_guard lock(mutex_);
    toneAnswer_ = std::move(channelData);
}

// Averages up to 32 gaps between sign changes, which evens out whole-frame positions. At 3,000
// bit/s a half bit is 7.35 frames and 22050 / 7.35 gives the rate back. The 33 changes need 17
// leading 0 bits; a 1 among them would bring in a gap of a full bit. With fewer than two changes
// the result is 0, and burstEnded drops the burst.
double SimulatedAudioReader::squareWaveRate(const std::vector<std::int16_t>& burst) {
    // A run of 0 bits changes sign every half bit.
    const std::size_t s = firstSound(burst);
    std::vector<std::size_t> changes;
    for (std::size_t i = s + 1; i < burst.size() && burst[i] != 0 && changes.size() < 33; ++i)
        if ((burst[i] > 0) != (burst[i - 1] > 0)) changes.push_back(i);
    if (changes.size() < 2) return 0;
    const double halfBit =
        static_cast<double>(changes.back() - changes.front()) / static_cast<double>(changes.size() - 1);
    return 22050.0 / halfBit;
}

std::vector<SimulatedAudioReader::Tone> SimulatedAudioReader::tonesOf(const std::vector<std::int16_t>& burst) {
    // Sign changes per 10 ms block give the frequency; blocks of one
    // frequency make one tone, and a block across a change of tone goes to
    // the tone before it.
    std::vector<Tone> out;
    const std::size_t s = firstSound(burst);
    std::size_t e = s;
    while (e < burst.size() && burst[e] != 0) ++e;
    std::vector<int> blockChanges;
    for (std::size_t b = s; b + kToneBlock <= e; b += kToneBlock) {
        int changes = 0;
        // Counting starts at the second sample of the sound, since each step looks at the sample
        // before it and s may be 0.
        for (std::size_t i = std::max(b, s + 1); i < b + kToneBlock; ++i)
            if ((burst[i] > 0) != (burst[i - 1] > 0)) ++changes;
        blockChanges.push_back(changes);
    }
    std::vector<std::pair<double, std::size_t>> runs;  // frequency sum, blocks
    for (std::size_t k = 0; k < blockChanges.size(); ++k) {
        // A square tone changes sign twice a cycle, so 20 changes in 10 ms are 1,000 Hz.
        const double f = 50.0 * blockChanges[k];
        const bool sameAsBefore = !runs.empty() && std::abs(f - runs.back().first / static_cast<double>(
                                                                     runs.back().second)) < 0.1 * f;
        const bool sameAsNext = k + 1 < blockChanges.size() && std::abs(50.0 * blockChanges[k + 1] - f) < 0.1 * f;
        if (sameAsBefore) {
            // Adding to the sum and the count keeps a running mean, against which the next block
            // is compared with a 10% margin.
            runs.back().first += f;
            ++runs.back().second;
        } else if (!runs.empty() && !sameAsNext) {
            // Blocks of 1000, 1000, 1500, 2000, 2000 Hz give 1000 Hz for 30 ms and 2000 Hz for 20
            // ms. A different last block has no next one to match, so it joins the tone before it
            // too.
            ++runs.back().second;  // the block across the change
            // Adds the tone's own mean instead of the mixed block's frequency, so the tone gets
            // longer but its mean stays. The count has already grown, hence the minus one.
            runs.back().first += runs.back().first / static_cast<double>(runs.back().second - 1);
        } else {
            runs.emplace_back(f, 1);
        }
    }
    for (const auto& [sum, blocks] : runs) {
        const double mean = sum / static_cast<double>(blocks);
        out.push_back({std::round(mean / 50.0) * 50.0, static_cast<double>(blocks * kToneBlock) / 44100.0});
    }
    // The frames after the last whole block belong to the last tone.
    if (!out.empty()) out.back().seconds += static_cast<double>((e - s) % kToneBlock) / 44100.0;
    return out;
}

void SimulatedAudioReader::burstEnded() {
    std::vector<std::int16_t> burst;
    {
        std::lock_guard lock(mutex_);
        // Swapping leaves burst_ empty for the next burst and lets the decoding run without the
        // lock.
        burst.swap(burst_);
        silentRun_ = 0;
    }
    const std::size_t s = firstSound(burst);
    // The first sample's level alone decides; a tone burst is recorded in tones_ and does not
    // reach heard_ or forms_.
    if (s < burst.size() && std::abs(burst[s]) == kToneLevel) {
        const auto heard = tonesOf(burst);
        std::optional<platform::Bytes> answer;
        {
            std::lock_guard lock(mutex_);
            tones_.insert(tones_.end(), heard.begin(), heard.end());
            answer = toneAnswer_;
        }
        if (answer) script_->sendFrame(*answer);
        return;
    }
    double rate = options_.listenRate;
    SimulatedAudioModem::Form form;
    if (rate > 0) {
        // With a fixed rate, the rate itself separates symbols from the square wave, so nothing is
        // measured.
        form = SimulatedAudioModem::formOf(burst, rate);
    } else {
        // Symbols start every 4 frames with a 0 value; the square wave never rests at 0.
        form = SimulatedAudioModem::formOf(burst, 11025);
        rate = 11025;
        // A symbol burst comes back to 0 within its first few frames, so 16 frames are enough to
        // tell it from a square wave.
        const bool restsAtZero =
            std::find(burst.begin() + static_cast<std::ptrdiff_t>(s),
                      burst.begin() + static_cast<std::ptrdiff_t>(std::min(burst.size(), s + 16)), 0) !=
            burst.begin() + static_cast<std::ptrdiff_t>(std::min(burst.size(), s + 16));
        if (form == SimulatedAudioModem::Form::Symbols && !restsAtZero) {
            form = SimulatedAudioModem::Form::SquareWave;
            rate = squareWaveRate(burst);
            if (rate <= 0) return;
        }
    }
    // A symbol burst starts with a 0 value: put it back in front.
    if (form != SimulatedAudioModem::Form::SquareWave) burst.insert(burst.begin(), 0);
    const platform::Bytes bytes = SimulatedAudioModem::receive(burst, form, rate);
    {
        std::lock_guard lock(mutex_);
        // Both lists grow under one lock, so an entry in forms_ belongs to the entry of heard_ at
        // the same index. Bursts without a sync are recorded too.
        heard_.push_back(bytes);
        forms_.push_back(form);
    }
    // The audio preamble: zero bytes, then the 01 sync.
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == 0x00) ++i;
    // Only whole bytes are compared, so the preamble and sync must fill whole bytes from the
    // burst's first bit.
    if (i >= bytes.size() || bytes[i] != 0x01) return;
    takeFrame(platform::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(i + 1), bytes.end()));
}

void SimulatedAudioReader::takeFrame(const platform::Bytes& body) {
    const auto takeLegacy = [&](bool checkCrc) {
        // CmdID, status, two length bytes (high first), data, CRC-8.
        if (body.size() < 5) return false;
        const std::size_t length = static_cast<std::size_t>(body[2] << 8 | body[3]);
        // Four header bytes and the CRC make the 5: a length of 00 03 needs 8 bytes, with the CRC
        // in body[7]. What follows is cut off as dummy bytes.
        if (body.size() < 5 + length) return false;
        if (checkCrc && SimulatedReaderCodec::crc8(body, 0, 4 + length) != body[4 + length]) return false;
        const platform::Bytes frame(body.begin(), body.begin() + 5 + static_cast<std::ptrdiff_t>(length));
        script_->receive(SimulatedReaderCodec::stuff(frame), "audio");
        return true;
    };
    if (options_.legacyFrames) {
        // The CRC is not compared in this mode, and a body that is too short is dropped without an
        // answer.
        takeLegacy(false);
        return;
    }
    // Volume byte, status, block, two length bytes (high first), data, CRC-8 over all of them.
    if (body.size() >= 6) {
        const std::size_t length = static_cast<std::size_t>(body[3] << 8 | body[4]);
        // A length of 00 04 needs 10 bytes, with the CRC of the first nine in body[9]. The volume
        // byte counts in the CRC but is not passed on.
        if (body.size() >= 6 + length && SimulatedReaderCodec::crc8(body, 0, 5 + length) == body[5 + length]) {
            const platform::Bytes data(body.begin() + 5, body.begin() + 5 + static_cast<std::ptrdiff_t>(length));
            script_->receive(SimulatedReaderCodec::c11Frame(data, body[1], body[2]), "audio");
            return;
        }
    }
    // The CRC must match here, or a damaged current-protocol command whose bytes happen to fit
    // could pass as a legacy frame.
    if (options_.listenRate <= 0) takeLegacy(true);
}

}  // namespace simulators
