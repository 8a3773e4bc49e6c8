// The reading end of an accessory session. HasBytesAvailable comes when bytes
// arrive; EndEncountered when the far side is gone. Any thread.
#pragma once

#include "Platform/Accessory/Stream.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class InputStream : public Stream {
public:
    ~InputStream() override;
    // Reads at most `maxLength` bytes: the count read, 0 when none is
    // waiting or at the end, -1 on failure.
    virtual long read(std::uint8_t* buffer, std::size_t maxLength) = 0;
    virtual bool hasBytesAvailable() const = 0;
};

}  // namespace platform
