/*
 * Replays the given bytes under the lock, which also guards the position and the count.
 */
#include "Platform/Crypto/Fake/FixedRandomSource.h"

namespace platform {

void FixedRandomSource::fill(std::uint8_t* out, std::size_t length) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < length; ++i) {
        if (sequence_.empty()) {
            out[i] = 0;
        } else {
            out[i] = sequence_[next_];
            // With three bytes the position runs 0, 1, 2, 0, and it carries over into the next
            // fill.
            next_ = (next_ + 1) % sequence_.size();
        }
    }
    drawn_ += length;
}

std::size_t FixedRandomSource::drawn() const {
    std::lock_guard lock(mutex_);
    return drawn_;
}

}  // namespace platform
