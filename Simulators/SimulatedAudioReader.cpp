#include "Simulators/SimulatedAudioReader.h"

#include "Simulators/SimulatedReaderCodec.h"

namespace simulators {

std::shared_ptr<SimulatedAudioReader> SimulatedAudioReader::make(Options options) {
    auto options2 = options.script;
    std::shared_ptr<SimulatedAudioReader> reader(new SimulatedAudioReader(std::move(options)));
    reader->script_ = SimulatedReader::make(nullptr, options2);
    std::weak_ptr<SimulatedAudioReader> weak = reader;
    reader->script_->setTransmitter([weak](const platform::Bytes& bytes) {
        auto self = weak.lock();
        if (!self) return;
        auto wave = SimulatedAudioModem::transmit(bytes, self->options_.answerRate);
        std::lock_guard lock(self->mutex_);
        self->sent_.push_back(bytes);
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
                burst_.push_back(0);
                if (++silentRun_ >= 64) ended = true;
            }
        }
    }
    if (ended) burstEnded();
}

void SimulatedAudioReader::burstEnded() {
    platform::Bytes bytes;
    {
        std::lock_guard lock(mutex_);
        const auto form = SimulatedAudioModem::formOf(burst_, options_.listenRate);
        // A symbol burst starts with a 0 value: put it back in front.
        if (form != SimulatedAudioModem::Form::SquareWave) burst_.insert(burst_.begin(), 0);
        bytes = SimulatedAudioModem::receive(burst_, form, options_.listenRate);
        burst_.clear();
        silentRun_ = 0;
        heard_.push_back(bytes);
        forms_.push_back(form);
    }
    // The audio preamble: zero bytes, then the 01 sync.
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == 0x00) ++i;
    if (i >= bytes.size() || bytes[i] != 0x01) return;
    const platform::Bytes body(bytes.begin() + static_cast<std::ptrdiff_t>(i + 1), bytes.end());
    if (options_.legacyFrames) {
        // CmdID, status, two length bytes (high first), data, CRC-8.
        if (body.size() < 5) return;
        const std::size_t length = static_cast<std::size_t>(body[2] << 8 | body[3]);
        if (body.size() < 5 + length) return;
        const platform::Bytes frame(body.begin(), body.begin() + 5 + static_cast<std::ptrdiff_t>(length));
        script_->receive(SimulatedReaderCodec::stuff(frame), "audio");
        return;
    }
    // Volume byte, status, block, two length bytes (high first), data, CRC-8 over all of them.
    if (body.size() < 6) return;
    const std::size_t length = static_cast<std::size_t>(body[3] << 8 | body[4]);
    if (body.size() < 6 + length) return;
    if (SimulatedReaderCodec::crc8(body, 0, 5 + length) != body[5 + length]) return;
    const platform::Bytes data(body.begin() + 5, body.begin() + 5 + static_cast<std::ptrdiff_t>(length));
    script_->receive(SimulatedReaderCodec::c11Frame(data, body[1], body[2]), "audio");
}

}  // namespace simulators
