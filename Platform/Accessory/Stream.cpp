/*
 * Carries events from a backend to the delegate through the scheduled queue, guarding status,
 * queue and delegate with one mutex. `raise` posts a task stamped with the current generation, and
 * `deliver` compares the stamp when the task runs, so events overtaken by a close or a move are
 * dropped. The backend hooks and the delegate run with the mutex released.
 */
#include "Platform/Accessory/Stream.h"

namespace platform {

Stream::~Stream() = default;

void Stream::setDelegate(std::weak_ptr<StreamDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void Stream::scheduleInRunLoop(std::shared_ptr<TaskQueue> queue) {
    std::lock_guard lock(mutex_);
    queue_ = std::move(queue);
    ++generation_;
}

void Stream::removeFromRunLoop() {
    std::lock_guard lock(mutex_);
    queue_.reset();
    ++generation_;
}

void Stream::open() {
    {
        std::lock_guard lock(mutex_);
        // A closed stream does not pass this test either, so it cannot be reopened.
        if (status_ != StreamStatus::NotOpen) return;
        status_ = StreamStatus::Open;
    }
    // Posted before the backend hook runs, so OpenCompleted is queued ahead of events from work
    // that `opened` starts.
    raise(StreamEvent::OpenCompleted);
    opened();
}

void Stream::close() {
    {
        std::lock_guard lock(mutex_);
        if (status_ == StreamStatus::Closed) return;
        status_ = StreamStatus::Closed;
        ++generation_;
    }
    closed();
}

StreamStatus Stream::streamStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void Stream::setStatus(StreamStatus status) {
    std::lock_guard lock(mutex_);
    // Closed is final: a late AtEnd from a backend must not undo it.
    if (status_ != StreamStatus::Closed) status_ = status;
}

bool Stream::isOpen() const {
    std::lock_guard lock(mutex_);
    return status_ == StreamStatus::Open || status_ == StreamStatus::Reading || status_ == StreamStatus::Writing;
}

std::shared_ptr<TaskQueue> Stream::scheduledQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void Stream::raise(StreamEvent event) {
    std::shared_ptr<TaskQueue> queue;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (!queue_ || status_ == StreamStatus::Closed || status_ == StreamStatus::NotOpen) return;
        queue = queue_;
        generation = generation_;
    }
    std::weak_ptr<Stream> weak = weak_from_this();
    queue->post([weak, event, generation] {
        if (auto self = weak.lock()) self->deliver(event, generation);
    });
}

void Stream::deliver(StreamEvent event, std::uint64_t generation) {
    std::shared_ptr<StreamDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // An event raised at generation 1 is dropped if removeFromRunLoop has since made it 2.
        if (generation != generation_ || status_ == StreamStatus::Closed) return;
        delegate = delegate_.lock();
    }
    if (delegate) delegate->streamHandleEvent(*this, event);
}

}  // namespace platform
