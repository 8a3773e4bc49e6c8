/*
 * Turns one shared RFCOMM socket into an input and an output stream that learn of changes by
 * polling. Opening a scheduled stream starts a repeating task on its queue; the ticks test the
 * descriptor and raise events, while `read` and `write` move bytes directly on the caller's
 * thread. A stream must be scheduled before it is opened, because `opened` starts no polling
 * without a queue. The two streams notice a hang-up separately, and the socket passes on the first
 * report.
 */
#include "Platform/Accessory/RfcommStreams.h"
#include "Platform/Dispatch/TaskQueue.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// poll(2) reports these three conditions even when they were not asked for, so pollNow(POLLIN) can
// also return them.
constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

// ---------------------------------------------------------------- socket

RfcommSocket::RfcommSocket(int fd, std::function<void()> onHangUp) : fd_(fd), onHangUp_(std::move(onHangUp)) {}

RfcommSocket::~RfcommSocket() {
    if (fd_ >= 0) ::close(fd_);
}

short RfcommSocket::pollNow(short events) const {
    pollfd p{fd_, events, 0};
    if (::poll(&p, 1, 0) <= 0) return 0;
    return p.revents;
}

void RfcommSocket::hangUp() {
    if (hungUp_.exchange(true)) return;
    if (onHangUp_) onHangUp_();
}

// ---------------------------------------------------------------- input

RfcommInputStream::RfcommInputStream(std::shared_ptr<RfcommSocket> socket) : socket_(std::move(socket)) {}

RfcommInputStream::~RfcommInputStream() { poller_.cancel(); }

void RfcommInputStream::opened() {
    auto queue = scheduledQueue();
    if (!queue) return;
    std::weak_ptr<RfcommInputStream> weak = std::static_pointer_cast<RfcommInputStream>(shared_from_this());
    poller_ = queue->postRepeating(kPollInterval, [weak] {
        if (auto self = weak.lock()) self->poll();
    });
}

void RfcommInputStream::closed() { poller_.cancel(); }

void RfcommInputStream::poll() {
    if (ended_) return;
    const short revents = socket_->pollNow(POLLIN);
    // Bytes come before hang-up: with POLLIN and POLLHUP both set, the remaining data is offered
    // first, again on each tick until it is read.
    if (revents & POLLIN) {
        raise(StreamEvent::HasBytesAvailable);
        return;  // an end after the last bytes shows as a read of 0
    }
    if (revents & kHangUp) ended();
}

void RfcommInputStream::ended() {
    if (ended_.exchange(true)) return;
    poller_.cancel();
    raise(StreamEvent::EndEncountered);
    setStatus(StreamStatus::AtEnd);
    socket_->hangUp();
}

long RfcommInputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
    if (ended_ || maxLength == 0) return 0;
    const ssize_t n = ::recv(socket_->fd(), buffer, maxLength, MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) {
        ended();
        return 0;
    }
    // No data yet also gives 0, so a caller tells it from the end by EndEncountered or the AtEnd
    // status.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    ended();
    return -1;
}

bool RfcommInputStream::hasBytesAvailable() const {
    return !ended_ && (socket_->pollNow(POLLIN) & POLLIN) != 0;
}

// ---------------------------------------------------------------- output

RfcommOutputStream::RfcommOutputStream(std::shared_ptr<RfcommSocket> socket) : socket_(std::move(socket)) {}

RfcommOutputStream::~RfcommOutputStream() { poller_.cancel(); }

void RfcommOutputStream::opened() {
    auto queue = scheduledQueue();
    if (!queue) return;
    std::weak_ptr<RfcommOutputStream> weak = std::static_pointer_cast<RfcommOutputStream>(shared_from_this());
    poller_ = queue->postRepeating(kPollInterval, [weak] {
        if (auto self = weak.lock()) self->poll();
    });
}

void RfcommOutputStream::closed() { poller_.cancel(); }

void RfcommOutputStream::poll() {
    if (ended_) return;
    const short revents = socket_->pollNow(POLLOUT);
    if (revents & kHangUp) {
        ended_ = true;
        poller_.cancel();
        raise(StreamEvent::EndEncountered);
        setStatus(StreamStatus::AtEnd);
        socket_->hangUp();
        return;
    }
    // waitingForSpace_ starts true, so the first writable tick after opening raises the event;
    // after that it takes a short or refused write to arm it again.
    if ((revents & POLLOUT) && waitingForSpace_.exchange(false)) raise(StreamEvent::HasSpaceAvailable);
}

long RfcommOutputStream::write(const std::uint8_t* buffer, std::size_t length) {
    if (ended_ || !isOpen()) return -1;
    if (length == 0) return 0;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE, which
    // by default ends the process.
    const ssize_t n = ::send(socket_->fd(), buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
        // With 100 bytes offered and 60 taken, 60 is returned and the next writable tick announces
        // space for the other 40.
        if (static_cast<std::size_t>(n) < length) waitingForSpace_ = true;
        return static_cast<long>(n);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        waitingForSpace_ = true;
        return 0;
    }
    return -1;
}

bool RfcommOutputStream::hasSpaceAvailable() const {
    return !ended_ && !socket_->isHungUp() && (socket_->pollNow(POLLOUT) & POLLOUT) != 0;
}

}  // namespace platform
