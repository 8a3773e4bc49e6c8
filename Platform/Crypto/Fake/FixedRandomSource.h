// A random source for tests: hands out the given bytes in order, starting
// again from the first when they run out (a single byte repeats forever).
// With no bytes it gives zeros. Guarded by a lock, so any thread may draw.
#pragma once

#include "Platform/Crypto/RandomSource.h"

#include <mutex>

namespace platform {

class FixedRandomSource : public RandomSource {
public:
    explicit FixedRandomSource(Bytes sequence = {}) : sequence_(std::move(sequence)) {}

    void fill(std::uint8_t* out, std::size_t length) override;
    // Bytes handed out so far.
    std::size_t drawn() const;

private:
    mutable std::mutex mutex_;
    Bytes sequence_;
    std::size_t next_ = 0;
    std::size_t drawn_ = 0;
};

}  // namespace platform
