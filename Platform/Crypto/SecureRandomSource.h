// The real random source: OpenSSL's generator, seeded by the operating system.
// Safe to draw from any thread.
#pragma once

#include "Platform/Crypto/RandomSource.h"

namespace platform {

class SecureRandomSource : public RandomSource {
public:
    // Raises RandomSourceError when the generator fails.
    void fill(std::uint8_t* out, std::size_t length) override;
};

}  // namespace platform
