/*
 * Plays the card reader's end of a link: it rebuilds frames from the written chunks and sends
 * scripted answers back. Input from deviceDidReceiveWrite() or receive() goes into buffer_;
 * takeFrames() cuts whole frames from it, and handleFrame() and respond() choose the replies,
 * which deliver() posts to the reader's own queue. mutex_ guards the script, the input buffer and
 * the record. It is not recursive, so the steps from takeFrames() to deliver() must be entered
 * without it, while current(), armFlush() and trimRecord() need it held. Each script exchange is
 * used up by the command that matches it.
 */
#include "Simulators/SimulatedReader.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"

#include "Platform/Bluetooth/BluetoothCharacteristic.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <cctype>

namespace simulators {

using platform::BluetoothUUID;
using platform::Bytes;
using platform::Duration;

namespace {

const BluetoothUUID kReceive("FFA1");

// A whole frame waits this long for its missing bytes before the reader
// forgets it.
constexpr Duration kFlushAfter = std::chrono::seconds(1);

}  // namespace

SimulatedReader::SimulatedReader(Options options) : options_(std::move(options)) {}

std::shared_ptr<SimulatedReader> SimulatedReader::make(
    const std::shared_ptr<platform::FakeBluetoothEnvironment>& environment) {
    return make(environment, Options{});
}

std::shared_ptr<SimulatedReader> SimulatedReader::make(
    const std::shared_ptr<platform::FakeBluetoothEnvironment>& environment, Options options) {
    std::shared_ptr<SimulatedReader> reader(new SimulatedReader(std::move(options)));
    // deliver() and armFlush() post to this queue, so it must be set before the device can hand
    // over any input. It comes from the scheduler that is current when make() is called.
    reader->queue_ = platform::Scheduler::current()->makeSerialQueue("SimulatedReader");
    auto device = std::make_shared<platform::FakeBluetoothDevice>(reader->options_.identifier);
    device->setName(reader->options_.name);
    device->setRssi(reader->options_.rssi);
    std::vector<BluetoothUUID> advertised;
    for (const auto& text : reader->options_.advertisedServices) advertised.emplace_back(text);
    device->setAdvertisedServices(advertised);
    platform::FakeBluetoothDevice::Service service{BluetoothUUID("FFA0"), {}};
    for (const auto& text : reader->options_.characteristics) {
        // A characteristic other than these three is still listed, but with no properties.
        unsigned properties = 0;
        if (text == "FFA1") properties = platform::BluetoothCharacteristic::Notify;
        if (text == "FFA2") properties = platform::BluetoothCharacteristic::Write;
        if (text == "FFA3") properties = platform::BluetoothCharacteristic::WriteWithoutResponse;
        service.characteristics.push_back({BluetoothUUID(text), properties});
    }
    // Only a reader that advertises "FFA0" serves it.
    if (std::find(advertised.begin(), advertised.end(), BluetoothUUID("FFA0")) != advertised.end())
        device->setServices({service});
    device->setPeer(reader);
    reader->device_ = device;
    // Without an environment the device still exists, so device() and isConnected() keep working,
    // but no central is given it; traffic then runs through receive() and the transmitter.
    if (environment) environment->addDevice(device);
    return reader;
}

// ---------------------------------------------------------------- script

SimulatedReader::Exchange& SimulatedReader::current() {
    // Filling calls made while the script is empty go to a new exchange that any command starts.
    // That also holds if the exchange from the last onCommand() has already been played, so an
    // exchange should be filled before its command can arrive.
    if (script_.empty()) script_.push_back(Exchange{"*", {}, 1, {}});
    return script_.back();
}

SimulatedReader& SimulatedReader::onCommand(std::string commandId) {
    std::lock_guard lock(mutex_);
    // respond() compares IDs as exact strings, so a script may spell hex digits in either case.
    // The cast to unsigned char is needed because toupper() is undefined for negative values.
    for (auto& c : commandId) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    script_.push_back(Exchange{std::move(commandId), Exchange::Ack::Ack, 1, {}});
    return *this;
}

SimulatedReader& SimulatedReader::ack() {
    std::lock_guard lock(mutex_);
    current().ackMode = Exchange::Ack::Ack;
    return *this;
}

SimulatedReader& SimulatedReader::nack(std::uint8_t channelStatus) {
    std::lock_guard lock(mutex_);
    current().ackMode = Exchange::Ack::Nack;
    current().nackStatus = channelStatus;
    return *this;
}

SimulatedReader& SimulatedReader::noAck() {
    std::lock_guard lock(mutex_);
    current().ackMode = Exchange::Ack::None;
    return *this;
}

SimulatedReader& SimulatedReader::answer(Bytes channelData, Delivery delivery, std::uint8_t status) {
    std::lock_guard lock(mutex_);
    // Answers pile up in call order, and respond() sends them in that order. The frame around the
    // channel data is not built until then.
    current().actions.push_back(Action{true, std::move(channelData), status, std::move(delivery)});
    return *this;
}

SimulatedReader& SimulatedReader::answerRaw(Bytes bytes, Delivery delivery) {
    std::lock_guard lock(mutex_);
    current().actions.push_back(Action{false, std::move(bytes), 0, std::move(delivery)});
    return *this;
}

bool SimulatedReader::scriptDone() const {
    std::lock_guard lock(mutex_);
    return script_.empty();
}

std::vector<std::string> SimulatedReader::unexpectedCommands() const {
    std::lock_guard lock(mutex_);
    return unexpected_;
}

// ---------------------------------------------------------------- sending

void SimulatedReader::send(const Bytes& bytes, Delivery delivery) { deliver(bytes, delivery, Duration::zero()); }

void SimulatedReader::sendFrame(const Bytes& channelData, Delivery delivery, std::uint8_t status) {
    deliver(SimulatedReaderCodec::c11Frame(channelData, status), delivery, Duration::zero());
}

// Cuts the bytes into notifications as the mode says, then posts each one on its own timer. Takes
// mutex_ for a moment, so callers must not hold it.
void SimulatedReader::deliver(Bytes bytes, const Delivery& delivery, Duration delay) {
    std::vector<Bytes> notifications;
    Duration gap = delivery.gap;
    switch (delivery.mode) {
    case Delivery::Mode::None: return;
    case Delivery::Mode::Whole: notifications.push_back(std::move(bytes)); break;
    case Delivery::Mode::BadCrc:
        // XOR with a nonzero value is sure to change the last byte, and leaves the length and all
        // other bytes as they were.
        if (!bytes.empty()) bytes.back() ^= 0x5A;
        notifications.push_back(std::move(bytes));
        break;
    case Delivery::Mode::Duplicated:
        notifications.push_back(bytes);
        notifications.push_back(std::move(bytes));
        break;
    case Delivery::Mode::Pieces: {
        std::size_t at = 0;
        // Sizes {3, 9} split 20 bytes into 3, 9 and the remaining 8, but 5 bytes into 3 and 2: a
        // size past the end is cut short and sizes left over are ignored.
        for (std::size_t size : delivery.pieces) {
            if (at >= bytes.size()) break;
            const std::size_t end = std::min(bytes.size(), at + size);
            notifications.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
            at = end;
        }
        if (at < bytes.size()) notifications.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
        break;
    }
    }
    std::weak_ptr<platform::FakeBluetoothDevice> weakDevice = device_;
    std::function<void(const Bytes&)> transmitter;
    {
        // The transmitter is copied here and called later without the lock, so it may call back
        // into the reader. Replacing it does not affect pieces already posted.
        std::lock_guard lock(mutex_);
        transmitter = transmitter_;
    }
    for (std::size_t k = 0; k < notifications.size(); ++k) {
        // With a delay of 20 ms and a gap of 10 ms, three pieces leave at 20, 30 and 40 ms from
        // now.
        queue_->postAfter(delay + gap * static_cast<Duration::rep>(k),
                          [weakDevice, transmitter, piece = notifications[k]] {
                              if (transmitter) {
                                  transmitter(piece);
                              } else if (auto device = weakDevice.lock()) {
                                  device->notify(kReceive, piece);
                              }
                          });
    }
}

// ---------------------------------------------------------------- receiving

void SimulatedReader::deviceDidConnect(platform::FakeBluetoothDevice&) {
    std::lock_guard lock(mutex_);
    buffer_.clear();
}

// Drops a half-received frame so that it cannot run into the first bytes of the next connection.
// The script and the record stay, so an exchange can go on after a reconnect; answers already
// posted are not cancelled.
void SimulatedReader::deviceDidDisconnect(platform::FakeBluetoothDevice&) {
    std::lock_guard lock(mutex_);
    buffer_.clear();
    notificationsOn_ = false;
    flush_.cancel();
}

void SimulatedReader::deviceDidChangeNotifications(platform::FakeBluetoothDevice&, const BluetoothUUID& uuid,
                                                   bool enabled) {
    std::lock_guard lock(mutex_);
    // Kept for notificationsOn() only: deliver() sends whether or not the flag is set.
    if (uuid == kReceive) notificationsOn_ = enabled;
}

bool SimulatedReader::notificationsOn() const {
    std::lock_guard lock(mutex_);
    return notificationsOn_;
}

void SimulatedReader::deviceDidReceiveWrite(platform::FakeBluetoothDevice&, const platform::FakeBluetoothWrite& write) {
    {
        // The lock covers only the record and the buffer. It must be released before takeFrames(),
        // which locks the same mutex.
        std::lock_guard lock(mutex_);
        writes_.push_back(Write{write.at, write.characteristic.UUIDString(), write.data,
                                write.type == platform::BluetoothWriteType::WithResponse});
        trimRecord();
        buffer_.insert(buffer_.end(), write.data.begin(), write.data.end());
    }
    takeFrames();
}

void SimulatedReader::setTransmitter(std::function<void(const Bytes&)> transmitter) {
    std::lock_guard lock(mutex_);
    transmitter_ = std::move(transmitter);
}

void SimulatedReader::receive(const Bytes& data, std::string channel) {
    {
        std::lock_guard lock(mutex_);
        // The link's channel name takes the place of the characteristic, and the write counts as
        // one with response. From here the bytes go the same way as a Bluetooth write.
        writes_.push_back(Write{platform::Scheduler::current()->now(), std::move(channel), data, true});
        trimRecord();
        buffer_.insert(buffer_.end(), data.begin(), data.end());
    }
    takeFrames();
}

void SimulatedReader::resetInput() {
    std::lock_guard lock(mutex_);
    buffer_.clear();
    flush_.cancel();
}

// Restarts the wait after each round of takeFrames(), so the second runs from the latest input,
// not from the start of the frame. An empty buffer leaves no timer running.
void SimulatedReader::armFlush() {
    // Called with the lock held.
    flush_.cancel();
    if (buffer_.empty()) return;
    // The timer must not keep the reader alive, so it holds it weakly and does nothing once the
    // reader is gone.
    std::weak_ptr<SimulatedReader> weak = weak_from_this();
    flush_ = queue_->postAfter(kFlushAfter, [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        self->buffer_.clear();
    });
}

// Takes as many whole frames as the buffer holds, since one write may carry several frames or just
// part of one. An unfinished frame stays at the front of the buffer for the next write or until
// the flush clears it.
void SimulatedReader::takeFrames() {
    const Bytes startUp = platform::bytesFromHex(SimulatedReaderCodec::kStartUpCommandHex);
    std::vector<Frame> complete;
    {
        std::lock_guard lock(mutex_);
        const auto now = platform::Scheduler::current()->now();
        for (;;) {
            if (buffer_.empty()) break;
            Frame frame;
            frame.at = now;
            std::size_t length = 0;
            // The first byte picks the kind of frame: 55 for start-up, AA for stuffed, anything
            // else for C11. A start-up frame is cut by length alone; handleFrame() compares its
            // content.
            if (buffer_[0] == 0x55) {
                if (buffer_.size() < startUp.size()) break;
                length = startUp.size();
                frame.kind = Frame::Kind::StartUp;
            } else if (buffer_[0] == 0xAA) {
                // Up to the first BB that no CC escapes.
                std::size_t i = 1;
                // In AA 50 CC BB 12 BB the CC skips the first BB, so the frame ends at the last
                // byte and is 6 long. If the buffer ends right after a CC, i runs past the end and
                // the frame waits for more.
                for (; i < buffer_.size(); ++i) {
                    if (buffer_[i] == 0xCC) {
                        ++i;
                        continue;
                    }
                    if (buffer_[i] == 0xBB) break;
                }
                if (i >= buffer_.size()) break;
                length = i + 1;
                frame.kind = Frame::Kind::Stuffed;
            } else {
                if (buffer_.size() < 4) break;
                // Bytes 2 and 3 hold a count, high byte first, and 5 more bytes surround what it
                // counts: 01 02 means 258, so the frame is 263 bytes long. Four bytes must be
                // there before the count can be read.
                length = static_cast<std::size_t>(buffer_[2]) * 256 + buffer_[3] + 5;
                if (buffer_.size() < length) break;
                frame.kind = Frame::Kind::C11;
            }
            frame.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
            if (frame.kind == Frame::Kind::C11) frame.c11 = SimulatedReaderCodec::parseC11(frame.bytes);
            if (frame.kind == Frame::Kind::Stuffed) frame.unstuffed = SimulatedReaderCodec::unstuff(frame.bytes);
            // The record gets its own copy, so trimming it straight away, even with a small limit,
            // cannot lose a frame that is still to be handled.
            frames_.push_back(frame);
            trimRecord();
            complete.push_back(std::move(frame));
        }
        armFlush();
    }
    // Frames are answered after the lock is released, because respond() and deliver() take it
    // themselves.
    for (const auto& frame : complete) handleFrame(frame);
}

void SimulatedReader::handleFrame(const Frame& frame) {
    switch (frame.kind) {
    case Frame::Kind::StartUp:
        // All bytes must match the start-up command; a different frame that begins with 55 is
        // recorded but gets no answer.
        if (options_.answersStartUp && platform::hexFromBytes(frame.bytes) == SimulatedReaderCodec::kStartUpCommandHex)
            deliver(platform::bytesFromHex(SimulatedReaderCodec::kStartUpAnswerHex), Delivery::whole(),
                    options_.replyDelay);
        break;
    case Frame::Kind::Stuffed:
        if (frame.unstuffed && !frame.unstuffed->empty()) {
            const Bytes& c05 = *frame.unstuffed;
            // The first unstuffed byte is the command ID, giving two hex digits. No CRC is checked
            // for this kind here, so it is passed on as good. A frame that could not be unstuffed
            // stays in the record without an answer.
            respond(platform::hexFromBytes(c05.data(), 1), false, true);
        }
        break;
    case Frame::Kind::C11:
        // An acknowledgement from the host needs no answer.
        if (frame.c11 && !frame.c11->channelData.empty())
            respond(SimulatedReaderCodec::payloadCommandId(frame.c11->channelData), true, frame.c11->crcOk);
        break;
    }
}

// Matches a command against the front of the script, then sends the acknowledgement and the
// answers, each one replyDelay after the one before.
void SimulatedReader::respond(const std::string& commandId, bool isC11, bool crcOk) {
    std::optional<Exchange> exchange;
    {
        std::lock_guard lock(mutex_);
        // Only the front exchange is tried, which keeps the script in order. If it waits for
        // "8000" and "8108" arrives, "8108" is noted as unexpected and the exchange goes on
        // waiting. The length of the wanted ID ties it to one kind of frame; "*" takes both.
        if (crcOk && !script_.empty()) {
            const std::string& wanted = script_.front().commandId;
            const bool matches = wanted == "*" || (wanted.size() == 4 && isC11 && wanted == commandId) ||
                                 (wanted.size() == 2 && !isC11 && wanted == commandId);
            if (matches) {
                exchange = std::move(script_.front());
                script_.pop_front();
            }
        }
        if (crcOk && !exchange) {
            unexpected_.push_back(commandId);
            trimRecord();
        }
    }
    Duration delay = options_.replyDelay;
    if (isC11) {
        // A command with a bad CRC uses up no exchange and is not noted as unexpected, so the host
        // can send it again and still meet its scripted answer.
        if (!crcOk) {
            if (options_.acknowledges) deliver(SimulatedReaderCodec::channelAck(1), Delivery::whole(), delay);
            return;
        }
        // A scripted exchange decides its own acknowledgement, even when options_.acknowledges is
        // off; the option covers commands without one. Nack can therefore only come from an
        // exchange, which makes reading exchange->nackStatus below valid.
        const auto mode =
            exchange ? exchange->ackMode : (options_.acknowledges ? Exchange::Ack::Ack : Exchange::Ack::None);
        if (mode == Exchange::Ack::Ack) deliver(SimulatedReaderCodec::channelAck(0), Delivery::whole(), delay);
        if (mode == Exchange::Ack::Nack)
            deliver(SimulatedReaderCodec::channelAck(exchange->nackStatus), Delivery::whole(), delay);
        // With a replyDelay of 20 ms, the acknowledgement goes out at 20 ms and the answers start
        // at 40 and 60 ms. Without an acknowledgement, and for stuffed frames, the first answer
        // starts at 20 ms.
        if (mode != Exchange::Ack::None) delay += options_.replyDelay;
    }
    if (!exchange) return;
    for (const auto& action : exchange->actions) {
        Bytes bytes = action.isC11 ? SimulatedReaderCodec::c11Frame(action.bytes, action.status) : action.bytes;
        deliver(std::move(bytes), action.delivery, delay);
        delay += options_.replyDelay;
    }
}

// ---------------------------------------------------------------- record

std::vector<SimulatedReader::Write> SimulatedReader::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<SimulatedReader::Frame> SimulatedReader::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<SimulatedReaderCodec::C11> SimulatedReader::commands() const {
    std::vector<SimulatedReaderCodec::C11> out;
    // frames() locks and returns a copy, so the filtering runs without the lock. C11 frames that
    // could not be parsed show up neither here nor in acknowledgements().
    for (const auto& f : frames())
        if (f.c11 && !f.c11->channelData.empty()) out.push_back(*f.c11);
    return out;
}

std::vector<SimulatedReaderCodec::C11> SimulatedReader::acknowledgements() const {
    std::vector<SimulatedReaderCodec::C11> out;
    for (const auto& f : frames())
        if (f.c11 && f.c11->channelData.empty()) out.push_back(*f.c11);
    return out;
}

std::vector<SimulatedReader::Frame> SimulatedReader::framesFrom(std::size_t first, std::size_t* taken) const {
    std::lock_guard lock(mutex_);
    if (taken) *taken = framesDropped_ + frames_.size();
    // Turns a running frame number into an index. With 5 frames dropped and 10 kept, first = 7
    // starts at index 2 and *taken is 15; first = 3 starts at index 0, as frames 3 and 4 are gone.
    // Passing *taken as the next first yields only newer frames.
    const std::size_t from = first > framesDropped_ ? first - framesDropped_ : 0;
    if (from >= frames_.size()) return {};
    return std::vector<Frame>(frames_.begin() + static_cast<std::ptrdiff_t>(from), frames_.end());
}

void SimulatedReader::setRecordLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    recordLimit_ = limit;
    trimRecord();
}

// Each list is cut to the limit on its own, oldest entries first. Only dropped frames are counted,
// since framesFrom() needs that count to keep its numbers steady.
void SimulatedReader::trimRecord() {
    if (recordLimit_ == 0) return;
    if (writes_.size() > recordLimit_)
        writes_.erase(writes_.begin(), writes_.end() - static_cast<std::ptrdiff_t>(recordLimit_));
    if (unexpected_.size() > recordLimit_)
        unexpected_.erase(unexpected_.begin(), unexpected_.end() - static_cast<std::ptrdiff_t>(recordLimit_));
    if (frames_.size() > recordLimit_) {
        const std::size_t drop = frames_.size() - recordLimit_;
        frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop));
        framesDropped_ += drop;
    }
}

void SimulatedReader::clearRecord() {
    std::lock_guard lock(mutex_);
    writes_.clear();
    // Cleared frames count as dropped, so numbering goes on instead of starting again at 0. The
    // script and a partly received frame are left alone.
    framesDropped_ += frames_.size();
    frames_.clear();
    unexpected_.clear();
}

}  // namespace simulators
