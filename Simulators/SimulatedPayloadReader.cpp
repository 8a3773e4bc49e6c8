/*
 * Plays the reader's side of the payload protocol on top of a SimulatedReader, which handles the
 * frames. After each write the new frames are collected, their blocks joined and deciphered, and
 * each complete payload is recorded and matched against the script, then the standing exchanges.
 * The answers are cut into frames and posted with delays on a serial queue. One mutex guards the
 * script, token and records; it is released before calls into the reader or a chooser, because
 * those may come back here.
 */
#include "Simulators/SimulatedPayloadReader.h"

#include "Platform/Dispatch/Scheduler.h"

namespace simulators {

using platform::Bytes;
using platform::Duration;

std::shared_ptr<SimulatedPayloadReader> SimulatedPayloadReader::make(
    const std::shared_ptr<platform::FakeBluetoothEnvironment>& environment, SimulatedReader::Options options) {
    std::shared_ptr<SimulatedPayloadReader> self(new SimulatedPayloadReader());
    self->reader_ = SimulatedReader::make(environment, std::move(options));
    self->queue_ = platform::Scheduler::current()->makeSerialQueue("SimulatedPayloadReader");
    // Done last, because link events now arrive here and their handling uses both the reader and
    // the queue.
    self->reader_->device()->setPeer(self);
    return self;
}

// A token that is not empty also makes answers enciphered unless they say otherwise. It is read
// when frames are built, so a later change leaves frames already built as they are.
void SimulatedPayloadReader::setSessionToken(const Bytes& token) {
    std::lock_guard lock(mutex_);
    token_ = token;
}

// Picks the exchange that the builder calls extend; the caller holds the mutex. With an empty
// script it adds a "*" exchange, so an answer given without onPayload goes to whatever payload
// comes next. Scripted exchanges leave the list once matched, so a chain should be complete before
// its payload arrives.
SimulatedPayloadReader::Exchange& SimulatedPayloadReader::lastExchange() {
    if (fillingStanding_ && !standing_.empty()) return standing_.back();
    if (script_.empty()) script_.push_back(Exchange{"*", {}, {}, {}, false});
    return script_.back();
}

SimulatedPayloadReader& SimulatedPayloadReader::onPayload(std::string commandId) {
    std::lock_guard lock(mutex_);
    script_.push_back(Exchange{std::move(commandId), {}, {}, {}, false});
    fillingStanding_ = false;
    return *this;
}

// Standing exchanges are copied when matched, not removed, so they answer again each time. Builder
// calls after this one fill it until the next onPayload.
SimulatedPayloadReader& SimulatedPayloadReader::always(std::string commandId) {
    std::lock_guard lock(mutex_);
    standing_.push_back(Exchange{std::move(commandId), {}, {}, {}, false});
    fillingStanding_ = true;
    return *this;
}

// Calls add up: several answers on one exchange are sent in the order given. An empty block list
// sends every frame.
SimulatedPayloadReader& SimulatedPayloadReader::answer(std::string commandId, std::uint8_t status, Bytes tlvData,
                                                       std::size_t blockSize, std::optional<bool> enciphered,
                                                       std::vector<int> blocks) {
    std::lock_guard lock(mutex_);
    lastExchange().answers.push_back(
        Answer{std::move(commandId), status, std::move(tlvData), blockSize, enciphered, std::move(blocks)});
    return *this;
}

// The chooser runs when the payload arrives, and its answers follow the fixed ones.
SimulatedPayloadReader& SimulatedPayloadReader::answerFrom(AnswerChooser chooser) {
    std::lock_guard lock(mutex_);
    lastExchange().chooser = std::move(chooser);
    return *this;
}

SimulatedPayloadReader& SimulatedPayloadReader::thenNack(std::uint8_t channelStatus) {
    std::lock_guard lock(mutex_);
    lastExchange().nackAfter = channelStatus;
    return *this;
}

SimulatedPayloadReader& SimulatedPayloadReader::hold() {
    std::lock_guard lock(mutex_);
    lastExchange().held = true;
    return *this;
}

// Sends what held exchanges stored, spaced by the frame gap: three frames leave at 0, 1 and 2
// gaps. Returns how many were posted, not how many have gone out.
std::size_t SimulatedPayloadReader::releaseHeld() {
    std::vector<Bytes> frames;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the store under the lock, so a second release cannot send the same
        // frames again.
        frames.swap(held_);
    }
    Duration delay{};
    for (Bytes& bytes : frames) {
        // A weak pointer keeps a waiting post from prolonging the reader's life; if the reader is
        // gone, the frame is dropped.
        std::weak_ptr<SimulatedReader> weak = reader_;
        queue_->postAfter(delay, [weak, bytes = std::move(bytes)] {
            if (auto reader = weak.lock()) reader->send(bytes);
        });
        delay += reader_->options().frameGap;
    }
    return frames.size();
}

bool SimulatedPayloadReader::scriptDone() const {
    std::lock_guard lock(mutex_);
    return script_.empty();
}

std::vector<SimulatedPayloadReader::Received> SimulatedPayloadReader::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void SimulatedPayloadReader::setRecordLimit(std::size_t limit) {
    {
        std::lock_guard lock(mutex_);
        recordLimit_ = limit;
        // Zero means no limit here. Otherwise the oldest go first: 14 records under a limit of 10
        // lose the first 4.
        if (limit && received_.size() > limit)
            received_.erase(received_.begin(), received_.end() - static_cast<std::ptrdiff_t>(limit));
    }
    reader_->setRecordLimit(limit);
    if (const auto& device = reader_->device()) device->setWriteLimit(limit);
}

std::vector<std::string> SimulatedPayloadReader::receivedCommandIds() const {
    std::vector<std::string> ids;
    // Payloads without a parsed command show as "?": the Init "P", one too short, or one that did
    // not decipher.
    for (const auto& r : received()) ids.push_back(r.parsed ? r.parsed->commandId : std::string("?"));
    return ids;
}

// ---------------------------------------------------------------- link events, forwarded

void SimulatedPayloadReader::deviceDidConnect(platform::FakeBluetoothDevice& device) {
    reader_->deviceDidConnect(device);
}

void SimulatedPayloadReader::deviceDidDisconnect(platform::FakeBluetoothDevice& device) {
    reader_->deviceDidDisconnect(device);
    // Drops a half-received command so that its blocks are not joined to those of the next
    // connection. The token and the script stay.
    std::lock_guard lock(mutex_);
    partial_.reset();
}

void SimulatedPayloadReader::deviceDidChangeNotifications(platform::FakeBluetoothDevice& device,
                                                          const platform::BluetoothUUID& uuid, bool enabled) {
    reader_->deviceDidChangeNotifications(device, uuid, enabled);
}

void SimulatedPayloadReader::deviceDidReceiveWrite(platform::FakeBluetoothDevice& device,
                                                   const platform::FakeBluetoothWrite& write) {
    // The reader must take the write first, as the frames it completes are what takeNewFrames asks
    // for.
    reader_->deviceDidReceiveWrite(device, write);
    takeNewFrames();
}

// ---------------------------------------------------------------- receiving

void SimulatedPayloadReader::takeNewFrames() {
    std::size_t from = 0;
    {
        std::lock_guard lock(mutex_);
        from = framesSeen_;
    }
    // Asked outside the lock: the reader calls back into this object.
    std::size_t taken = 0;
    const auto frames = reader_->framesFrom(from, &taken);
    std::vector<std::pair<Received, std::string>> complete;
    {
        std::lock_guard lock(mutex_);
        // Frame i of `frames` is number taken - frames.size() + i; one a
        // concurrent call took already is skipped.
        std::size_t number = taken - frames.size();
        for (const SimulatedReader::Frame& frame : frames) {
            // With 12 frames taken and 3 returned, the numbers are 9, 10 and 11; if framesSeen_ is
            // 10, the first is skipped. The count moves on before the frame is examined, so an
            // ignored frame is not looked at again.
            if (number++ < framesSeen_) continue;
            framesSeen_ = number;
            if (frame.kind == SimulatedReader::Frame::Kind::Stuffed) {
                // The Init "P" travels as a stuffed legacy frame: CmdID 50.
                if (frame.unstuffed && !frame.unstuffed->empty() && (*frame.unstuffed)[0] == 0x50) {
                    Received r;
                    r.at = frame.at;
                    r.channelData = *frame.unstuffed;
                    complete.emplace_back(std::move(r), "50");
                }
                continue;
            }
            // Frames without channel data, such as plain acknowledgements, and frames with a bad
            // CRC add nothing to a payload.
            if (!frame.c11 || frame.c11->channelData.empty() || !frame.c11->crcOk) continue;
            const auto& c11 = *frame.c11;
            // The high half of the block byte is the last block's index and the low half this
            // block's: 21 hex is the second of three.
            const int maxBlock = c11.block >> 4;
            const int block = c11.block & 0x0F;
            // Block 0 starts afresh even when an earlier command is unfinished. The first block's
            // status decides whether the whole command counts as enciphered.
            if (block == 0 || !partial_) {
                partial_ = Received{};
                partial_->at = frame.at;
                partial_->channelStatus = c11.status;
                partial_->enciphered = (c11.status & 0x80) != 0;
            }
            partial_->block = c11.block;
            partial_->channelData.insert(partial_->channelData.end(), c11.channelData.begin(), c11.channelData.end());
            if (block < maxBlock) continue;
            Received r = std::move(*partial_);
            partial_.reset();
            r.payload = r.channelData;
            if (r.enciphered) {
                // Deciphering waits for the last block because the CBC chain and padding span the
                // whole command. On failure the payload is left empty, so it has no command ID and
                // only a "*" exchange can match it.
                auto plain = SimulatedPayloadCodec::decipher(r.channelData, token_);
                r.decipheredOk = plain.has_value();
                r.payload = plain.value_or(Bytes{});
            }
            r.parsed = SimulatedPayloadCodec::parse(r.payload);
            const std::string id = r.parsed ? r.parsed->commandId : std::string();
            complete.emplace_back(std::move(r), id);
        }
    }
    // Handled after the lock is released, since took locks the mutex itself and may run a chooser.
    for (auto& [r, id] : complete) took(std::move(r), id);
}

void SimulatedPayloadReader::took(Received r, const std::string& commandId) {
    std::optional<Exchange> exchange;
    {
        std::lock_guard lock(mutex_);
        received_.push_back(r);
        if (recordLimit_ && received_.size() > recordLimit_)
            received_.erase(received_.begin(), received_.end() - static_cast<std::ptrdiff_t>(recordLimit_));
        // Only the front of the script is compared, which enforces its order. If it waits for 8000
        // and 8002 arrives, the front stays and the standing exchanges are tried, first match
        // winning.
        if (!script_.empty() && (script_.front().commandId == "*" || script_.front().commandId == commandId)) {
            exchange = std::move(script_.front());
            script_.pop_front();
        } else {
            for (const Exchange& e : standing_)
                if (e.commandId == commandId) {
                    exchange = e;
                    break;
                }
        }
    }
    // An unmatched payload is still recorded but gets no answer from here.
    if (!exchange) return;
    if (exchange->chooser)
        for (Answer& a : exchange->chooser(r)) exchange->answers.push_back(std::move(a));
    // The frames of each answer, then the NACK after them.
    std::vector<std::vector<Bytes>> groups;
    for (const Answer& a : exchange->answers) {
        std::vector<Bytes> all = framesOf(a);
        if (a.blocks.empty()) {
            groups.push_back(std::move(all));
            continue;
        }
        std::vector<Bytes> some;
        // The list can drop, repeat or reorder blocks: 0, 2 out of three frames leaves out the
        // middle one. Indexes outside the range are skipped.
        for (int index : a.blocks)
            if (index >= 0 && static_cast<std::size_t>(index) < all.size())
                some.push_back(all[static_cast<std::size_t>(index)]);
        groups.push_back(std::move(some));
    }
    if (exchange->nackAfter)
        groups.push_back({SimulatedReaderCodec::channelAck(static_cast<std::uint8_t>(*exchange->nackAfter & 0x07))});
    // Held frames are already built and enciphered, so a later release sends them under the token
    // of this moment.
    if (exchange->held) {
        std::lock_guard lock(mutex_);
        for (auto& group : groups)
            for (Bytes& b : group) held_.push_back(std::move(b));
        return;
    }
    // After the reader's channel ACK (SimulatedReader's reply delay).
    Duration delay = reader_->options().replyDelay * 2;
    for (auto& group : groups) {
        for (Bytes& bytes : group) {
            std::weak_ptr<SimulatedReader> weak = reader_;
            queue_->postAfter(delay, [weak, bytes = std::move(bytes)] {
                if (auto reader = weak.lock()) reader->send(bytes);
            });
            delay += reader_->options().frameGap;
        }
        // Answers are set apart by a further reply delay. With reply delay r and gap g, a
        // two-frame answer leaves at 2r and 2r + g, and the next answer starts at 3r + 2g.
        delay += reader_->options().replyDelay;
    }
}

// ---------------------------------------------------------------- sending

std::vector<Bytes> SimulatedPayloadReader::framesOf(const Answer& a) const {
    Bytes token;
    {
        // Callers must not hold the mutex here; the token is copied so that building and
        // enciphering run without it.
        std::lock_guard lock(mutex_);
        token = token_;
    }
    Bytes channelData = SimulatedReaderCodec::payloadCommand(a.commandId, a.data, a.status);
    // An answer's own choice wins; otherwise the presence of a token decides.
    const bool encipher = a.enciphered.value_or(!token.empty());
    if (encipher) channelData = SimulatedPayloadCodec::encipher(channelData, token);
    const std::uint8_t status = encipher ? 0x80 : 0x00;
    // A block size of 0 means never split. The size is compared after enciphering, so padding
    // counts towards it.
    if (a.blockSize == 0 || channelData.size() <= a.blockSize)
        return {SimulatedReaderCodec::c11Frame(channelData, status, 0)};
    std::vector<Bytes> frames;
    // Rounds up: 45 bytes in blocks of 20 make 3 frames, numbered 20, 21 and 22 hex. Each half of
    // the block byte holds 4 bits, so at most 16 blocks can be numbered.
    const std::size_t count = (channelData.size() + a.blockSize - 1) / a.blockSize;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i * a.blockSize;
        const std::size_t to = std::min(channelData.size(), from + a.blockSize);
        frames.push_back(SimulatedReaderCodec::c11Frame(
            Bytes(channelData.begin() + static_cast<long>(from), channelData.begin() + static_cast<long>(to)), status,
            static_cast<std::uint8_t>(((count - 1) & 0x0F) << 4 | (i & 0x0F))));
    }
    return frames;
}

// Sends at once from the calling thread, with neither the queue nor gaps between frames.
void SimulatedPayloadReader::send(const Answer& a) {
    for (const Bytes& bytes : framesOf(a)) reader_->send(bytes);
}

// Sends a message that no payload asked for, with optional disturbances. An empty block order
// means all blocks in sequence; a given one may repeat or omit blocks.
void SimulatedPayloadReader::sendMessage(const std::string& commandId, std::uint8_t status, const Bytes& tlvData,
                                         const MessageOptions& options) {
    Answer a{commandId, status, tlvData, options.blockSize, options.enciphered, {}};
    std::vector<Bytes> frames = framesOf(a);
    std::vector<int> order = options.blockOrder;
    if (order.empty())
        for (std::size_t i = 0; i < frames.size(); ++i) order.push_back(static_cast<int>(i));
    Duration delay{};
    for (int index : order) {
        if (index < 0 || static_cast<std::size_t>(index) >= frames.size()) continue;
        // Copied, not moved, because the order may name the same block again.
        Bytes frame = frames[static_cast<std::size_t>(index)];
        if (options.resend) {
            frame[0] = static_cast<std::uint8_t>(frame[0] | 0x40);
            // The CRC covers the byte just changed, so it is worked out anew to keep the resent
            // frame valid.
            frame.back() = SimulatedReaderCodec::crc8(Bytes(frame.begin(), frame.end() - 1));
        }
        // Comes after the resend step, which would otherwise restore a correct CRC. Flipping all
        // bits guarantees a different value.
        if (options.badChannelCrc) frame.back() = static_cast<std::uint8_t>(frame.back() ^ 0xFF);
        std::weak_ptr<SimulatedReader> weak = reader_;
        queue_->postAfter(delay, [weak, frame = std::move(frame)] {
            if (auto reader = weak.lock()) reader->send(frame);
        });
        delay += options.gap;
    }
}

// Sends a frame without data, carrying just a status and block position: current block 1 with last
// block 2 packs to 21 hex.
void SimulatedPayloadReader::sendChannelStatus(std::uint8_t channelStatus, int currentBlock, int maxBlock) {
    reader_->send(SimulatedReaderCodec::c11Frame(
        {}, static_cast<std::uint8_t>(channelStatus & 0x07),
        static_cast<std::uint8_t>((maxBlock & 0x0F) << 4 | (currentBlock & 0x0F))));
}

std::vector<SimulatedPayloadReader::HostAcknowledgement> SimulatedPayloadReader::hostAcknowledgements() const {
    std::vector<HostAcknowledgement> out;
    // Unpacks the same layout the other way: the low half is the block acknowledged, the high half
    // the last block's index.
    for (const auto& c11 : reader_->acknowledgements())
        out.push_back({static_cast<std::uint8_t>(c11.status & 0x07), c11.block & 0x0F, c11.block >> 4});
    return out;
}

}  // namespace simulators
