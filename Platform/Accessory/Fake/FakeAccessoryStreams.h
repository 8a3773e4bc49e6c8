// The two streams of a fake accessory session. The input stream buffers what
// the device sends and reports each arrival; the output stream takes what
// fits of its current room, hands it to the device, and reports room again
// a moment after it ran out. Both end when the device goes away.
//
// Made by FakeAccessoryDevice; any thread.
#pragma once

#include "Platform/Accessory/InputStream.h"
#include "Platform/Accessory/OutputStream.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Records/Hex.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class FakeAccessoryDevice;

class FakeAccessoryInputStream : public InputStream {
public:
    long read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override;
    // ---- Device side
    void receive(const Bytes& piece);
    void end();

private:
    mutable std::mutex bufferMutex_;
    Bytes buffer_;
    bool ended_ = false;
};

class FakeAccessoryOutputStream : public OutputStream {
public:
    explicit FakeAccessoryOutputStream(std::weak_ptr<FakeAccessoryDevice> device);
    long write(const std::uint8_t* buffer, std::size_t length) override;
    bool hasSpaceAvailable() const override;
    // ---- Device side
    void end();
    void refill();

protected:
    void opened() override;

private:
    const std::weak_ptr<FakeAccessoryDevice> device_;
    mutable std::mutex spaceMutex_;
    std::size_t space_ = 0;
    bool refillPending_ = false;
    bool ended_ = false;
};

}  // namespace platform
