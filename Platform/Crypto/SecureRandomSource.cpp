/*
 * Fills the buffer from RAND_bytes in chunks of at most INT_MAX bytes, because its count is an
 * int; a failed chunk throws and ends the fill.
 */
#include "Platform/Crypto/SecureRandomSource.h"

#include <openssl/rand.h>

#include <climits>

namespace platform {

void SecureRandomSource::fill(std::uint8_t* out, std::size_t length) {
    while (length > 0) {
        const int chunk = length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
        if (RAND_bytes(out, chunk) != 1) throw RandomSourceError("the secure random generator failed");
        out += chunk;
        length -= static_cast<std::size_t>(chunk);
    }
}

}  // namespace platform
