// Stream: one direction of a byte pipe, as an accessory session offers them.
// Events go to the delegate on the queue the stream is scheduled on (a
// thread with a run loop from the Scheduler, so tests see them in virtual
// time), and only while the stream is open and scheduled; a stream closed or
// taken off its queue reports nothing more, also events already queued.
//
// Backends derive InputStream or OutputStream and raise events with `raise`;
// they learn of opening and closing through `opened` and `closed`. Every
// operation is safe from any thread. Owned (shared) by its session.
#pragma once

#include "Platform/Accessory/StreamDelegate.h"
#include "Platform/Accessory/StreamEvent.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class TaskQueue;

class Stream : public std::enable_shared_from_this<Stream> {
public:
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void setDelegate(std::weak_ptr<StreamDelegate> delegate);
    void scheduleInRunLoop(std::shared_ptr<TaskQueue> queue);
    void removeFromRunLoop();
    // Opens the stream (OpenCompleted follows); closing ends it for good.
    void open();
    void close();
    StreamStatus streamStatus() const;

protected:
    Stream() = default;
    // Queues `event` for the delegate; dropped unless the stream is open.
    void raise(StreamEvent event);
    void setStatus(StreamStatus status);
    bool isOpen() const;
    std::shared_ptr<TaskQueue> scheduledQueue() const;
    virtual void opened() {}
    virtual void closed() {}

private:
    void deliver(StreamEvent event, std::uint64_t generation);

    mutable std::mutex mutex_;
    std::weak_ptr<StreamDelegate> delegate_;
    std::shared_ptr<TaskQueue> queue_;
    StreamStatus status_ = StreamStatus::NotOpen;
    // Raised when the stream is closed or moved: events queued before are stale.
    std::uint64_t generation_ = 0;
};

}  // namespace platform
