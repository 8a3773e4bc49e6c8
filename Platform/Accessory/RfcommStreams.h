// The two streams of an RFCOMM session, over one non-blocking socket that
// both share (RfcommSocket). While open, each stream polls the socket every
// 10 ms on the queue it is scheduled on (the session thread): readable gives
// HasBytesAvailable, writable after a write ran out of room gives
// HasSpaceAvailable, hang-up gives EndEncountered and, once per socket, the
// socket's hang-up handler (the manager's disconnect notification). Link
// bytes are never logged.
//
// Made by RfcommAccessoryManager (or a test, over a socketpair); any thread.
#pragma once

#include "Platform/Accessory/InputStream.h"
#include "Platform/Accessory/OutputStream.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// The socket: closed when the last stream lets go of it.
class RfcommSocket {
public:
    RfcommSocket(int fd, std::function<void()> onHangUp);
    ~RfcommSocket();
    RfcommSocket(const RfcommSocket&) = delete;
    RfcommSocket& operator=(const RfcommSocket&) = delete;

    int fd() const { return fd_; }
    // Polls once without waiting: the revents of poll(2), 0 when none.
    short pollNow(short events) const;
    void hangUp();
    bool isHungUp() const { return hungUp_.load(); }

private:
    const int fd_;
    std::function<void()> onHangUp_;
    std::atomic<bool> hungUp_{false};
};

class RfcommInputStream : public InputStream {
public:
    explicit RfcommInputStream(std::shared_ptr<RfcommSocket> socket);
    ~RfcommInputStream() override;
    long read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;

protected:
    void opened() override;
    void closed() override;

private:
    void poll();
    void ended();
    const std::shared_ptr<RfcommSocket> socket_;
    TaskHandle poller_;
    std::atomic<bool> ended_{false};
};

class RfcommOutputStream : public OutputStream {
public:
    explicit RfcommOutputStream(std::shared_ptr<RfcommSocket> socket);
    ~RfcommOutputStream() override;
    long write(const std::uint8_t* buffer, std::size_t length) override;
    bool hasSpaceAvailable() const override;

protected:
    void opened() override;
    void closed() override;

private:
    void poll();
    const std::shared_ptr<RfcommSocket> socket_;
    TaskHandle poller_;
    std::atomic<bool> waitingForSpace_{true};
    std::atomic<bool> ended_{false};
};

}  // namespace platform
