// The far end of the fake audio line: what is plugged into the headset
// socket. Per period it hears the data channel the phone played and answers
// the samples it puts on the microphone line for the same period. Runs on
// the fake unit's render queue.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class FakeAudioPeer {
public:
    virtual ~FakeAudioPeer();
    virtual void exchange(const std::int16_t* played, std::int16_t* answer, std::size_t frames) = 0;
};

}  // namespace platform
