/*
 * Zeros memory through OPENSSL_cleanse.
 */
#include "Platform/Crypto/SecureWipe.h"

#include <openssl/crypto.h>

namespace platform {

void secureWipe(void* data, std::size_t length) {
    if (data && length > 0) OPENSSL_cleanse(data, length);
}

void secureWipe(Bytes& bytes) {
    // Wipe before clearing: clear() sets the size to 0, which would leave nothing to wipe.
    secureWipe(bytes.data(), bytes.size());
    bytes.clear();
}

void secureWipe(std::string& text) {
    secureWipe(text.data(), text.size());
    text.clear();
}

}  // namespace platform
