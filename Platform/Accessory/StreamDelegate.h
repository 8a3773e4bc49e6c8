// What a stream tells its owner (`stream:handleEvent:`). Called on the queue
// the stream is scheduled on; held weakly.
#pragma once

#include "Platform/Accessory/StreamEvent.h"

namespace platform {

class Stream;

class StreamDelegate {
public:
    virtual ~StreamDelegate();
    virtual void streamHandleEvent(Stream& stream, StreamEvent event) = 0;
};

}  // namespace platform
