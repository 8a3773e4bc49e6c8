/*
 * Moves bytes between a session and its simulated device: the device pushes into the input
 * stream's buffer, and writes to the output stream go to the device within a limited room. Each
 * stream guards its state with its own mutex and releases it before raising an event or calling
 * receiveWrite(), so a handler run from there can call back into the stream. After end(), input
 * already buffered can still be read, while writes fail.
 */
#include "Platform/Accessory/Fake/FakeAccessoryStreams.h"

#include "Platform/Accessory/Fake/FakeAccessoryDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

// ---------------------------------------------------------------- input

long FakeAccessoryInputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
    std::lock_guard lock(bufferMutex_);
    // With 5 bytes buffered and maxLength 3, this returns 3 and leaves 2. No further event is
    // raised for those 2, so a reader has to go on until it gets 0.
    const std::size_t n = std::min(maxLength, buffer_.size());
    if (n == 0) return 0;
    std::memcpy(buffer, buffer_.data(), n);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<long>(n);
}

bool FakeAccessoryInputStream::hasBytesAvailable() const {
    std::lock_guard lock(bufferMutex_);
    return !buffer_.empty();
}

void FakeAccessoryInputStream::receive(const Bytes& piece) {
    {
        std::lock_guard lock(bufferMutex_);
        if (ended_) return;
        buffer_.insert(buffer_.end(), piece.begin(), piece.end());
    }
    raise(StreamEvent::HasBytesAvailable);
}

void FakeAccessoryInputStream::end() {
    {
        std::lock_guard lock(bufferMutex_);
        // Testing and setting the flag under one lock lets just the first call raise the end
        // event.
        if (ended_) return;
        ended_ = true;
    }
    raise(StreamEvent::EndEncountered);
    setStatus(StreamStatus::AtEnd);
}

// ---------------------------------------------------------------- output

FakeAccessoryOutputStream::FakeAccessoryOutputStream(std::weak_ptr<FakeAccessoryDevice> device)
    : device_(std::move(device)) {}

void FakeAccessoryOutputStream::opened() { refill(); }

void FakeAccessoryOutputStream::refill() {
    auto device = device_.lock();
    {
        std::lock_guard lock(spaceMutex_);
        refillPending_ = false;
        if (ended_ || !device) return;
        const std::size_t per = device->outputSpacePerEvent();
        // Room is replaced, not added to; a per-event figure of 0 means practically unlimited
        // room.
        space_ = per == 0 ? std::numeric_limits<std::size_t>::max() : per;
    }
    raise(StreamEvent::HasSpaceAvailable);
}

long FakeAccessoryOutputStream::write(const std::uint8_t* buffer, std::size_t length) {
    auto device = device_.lock();
    if (!device || !isOpen()) return -1;
    if (device->takeWriteFailure()) return -1;
    std::size_t n = 0;
    bool scheduleRefill = false;
    {
        std::lock_guard lock(spaceMutex_);
        if (ended_) return -1;
        n = std::min(length, space_);
        space_ -= n;
        // One refill is pending at a time. With room 20, a write of 50 returns 20 and schedules
        // one; another write before it runs returns 0 and schedules none.
        if (space_ == 0 && !refillPending_) scheduleRefill = refillPending_ = true;
    }
    if (n > 0) device->receiveWrite(Bytes(buffer, buffer + n));
    if (scheduleRefill) {
        std::weak_ptr<FakeAccessoryOutputStream> weak =
            std::static_pointer_cast<FakeAccessoryOutputStream>(shared_from_this());
        device->queue()->postAfter(device->spaceInterval(), [weak] {
            if (auto self = weak.lock()) self->refill();
        });
    }
    return static_cast<long>(n);
}

bool FakeAccessoryOutputStream::hasSpaceAvailable() const {
    std::lock_guard lock(spaceMutex_);
    return !ended_ && space_ > 0;
}

void FakeAccessoryOutputStream::end() {
    {
        std::lock_guard lock(spaceMutex_);
        if (ended_) return;
        ended_ = true;
        // A refill already scheduled cannot bring the room back, since refill() stops at ended_.
        space_ = 0;
    }
    raise(StreamEvent::EndEncountered);
    setStatus(StreamStatus::AtEnd);
}

}  // namespace platform
