// Password-based key derivation (PBKDF2) on OpenSSL. Stateless; any thread.
#pragma once

#include "Platform/Crypto/Digest.h"
#include "Platform/Records/Hex.h"

#include <cstddef>
#include <string_view>

namespace platform {

class KeyDerivation {
public:
    // PBKDF2 with HMAC over the given digest. Answers empty bytes when the
    // request is refused (no iterations, no length).
    static Bytes pbkdf2(DigestAlgorithm algorithm, const Bytes& password, const Bytes& salt, unsigned iterations,
                        std::size_t length);
    static Bytes pbkdf2HmacSha1(const Bytes& password, const Bytes& salt, unsigned iterations, std::size_t length) {
        return pbkdf2(DigestAlgorithm::SHA1, password, salt, iterations, length);
    }
    // Text forms: the bytes of the texts as they stand (UTF-8).
    static Bytes pbkdf2HmacSha1(std::string_view password, std::string_view salt, unsigned iterations,
                                std::size_t length);
};

}  // namespace platform
