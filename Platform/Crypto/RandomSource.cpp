/*
 * Turns the raw bytes of a source's fill() into buffers and bounded numbers, and keeps the
 * process-wide source in one slot behind a mutex.
 */
#include "Platform/Crypto/RandomSource.h"

#include "Platform/Crypto/SecureRandomSource.h"

#include <mutex>

namespace platform {

namespace {
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
// Read or replace the slot only with sharedMutex() held.
std::shared_ptr<RandomSource>& sharedSlot() {
    static std::shared_ptr<RandomSource> slot;
    return slot;
}
}  // namespace

RandomSource::~RandomSource() = default;

Bytes RandomSource::bytes(std::size_t length) {
    Bytes out(length);
    if (length > 0) fill(out.data(), length);
    return out;
}

std::uint32_t RandomSource::uniform(std::uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Values at or above the largest multiple of upperBound are drawn again so
    // that every result is equally likely.
    const std::uint32_t limit = static_cast<std::uint32_t>(0x100000000ULL - (0x100000000ULL % upperBound));
    // For upperBound 10 the limit is 4294967290, so the top six values are drawn again. For a
    // power of two the limit wraps to 0, which means every value is accepted.
    for (;;) {
        std::uint8_t raw[4];
        fill(raw, sizeof raw);
        const std::uint32_t v = (std::uint32_t(raw[0]) << 24) | (std::uint32_t(raw[1]) << 16) |
                                (std::uint32_t(raw[2]) << 8) | std::uint32_t(raw[3]);
        if (limit == 0 || v < limit) return v % upperBound;
    }
}

std::shared_ptr<RandomSource> RandomSource::shared() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    // Made on first use, and again after setShared(nullptr). Callers get their own shared_ptr, so
    // a source replaced meanwhile lives until they let go.
    if (!slot) slot = std::make_shared<SecureRandomSource>();
    return slot;
}

void RandomSource::setShared(std::shared_ptr<RandomSource> source) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(source);
}

}  // namespace platform
