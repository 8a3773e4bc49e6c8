// The process-wide source of random bytes for keys, nonces, salts and session
// exchanges. By default it is the operating system's secure generator
// (SecureRandomSource); a test replaces it with a fixed source
// (FixedRandomSource) through setShared() and brings the secure one back with
// setShared(nullptr). Reaching and replacing the shared source is thread-safe;
// each source says itself whether it may be drawn from several threads.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace platform {

// Raised when the secure generator cannot deliver (the system gave no
// entropy); there is no safe way to go on without random bytes.
class RandomSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RandomSource {
public:
    virtual ~RandomSource();

    // Fills `length` bytes.
    virtual void fill(std::uint8_t* out, std::size_t length) = 0;

    Bytes bytes(std::size_t length);
    // A uniformly drawn number in [0, upperBound) (rejection sampling, no
    // modulo bias); 0 when upperBound is 0.
    std::uint32_t uniform(std::uint32_t upperBound);

    static std::shared_ptr<RandomSource> shared();
    static void setShared(std::shared_ptr<RandomSource> source);

    // Shorthands on the shared source.
    static Bytes randomBytes(std::size_t length) { return shared()->bytes(length); }
    static std::uint32_t randomUniform(std::uint32_t upperBound) { return shared()->uniform(upperBound); }
};

}  // namespace platform
