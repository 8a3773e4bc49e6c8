// The writing end of an accessory session. HasSpaceAvailable comes after
// opening and whenever room comes back after a write filled it. Any thread.
#pragma once

#include "Platform/Accessory/Stream.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class OutputStream : public Stream {
public:
    ~OutputStream() override;
    // Writes what fits of `length` bytes: the count taken (0 when there is
    // no room), -1 on failure.
    virtual long write(const std::uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasSpaceAvailable() const = 0;
};

}  // namespace platform
