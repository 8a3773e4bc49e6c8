/*
 * Computes digests and HMACs with OpenSSL's one-shot calls. Each result goes into a buffer of the
 * largest digest size and is then cut to the length OpenSSL reports; a failed call answers empty
 * bytes.
 */
#include "Platform/Crypto/Digest.h"

#include "Platform/Crypto/OpenSslDigest.h"

#include <openssl/hmac.h>

namespace platform {

using opensslsupport::messageDigest;

std::size_t Digest::length(DigestAlgorithm algorithm) {
    return static_cast<std::size_t>(EVP_MD_get_size(messageDigest(algorithm)));
}

Bytes Digest::hash(DigestAlgorithm algorithm, const std::uint8_t* data, std::size_t length) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int written = 0;
    // An empty input may come with a null data pointer; this byte gives OpenSSL a valid address,
    // and with length 0 it is not read.
    static const std::uint8_t kNothing = 0;
    if (EVP_Digest(data ? data : &kNothing, length, out.data(), &written, messageDigest(algorithm), nullptr) != 1)
        return {};
    // SHA-1 writes 20 bytes, so the 64-byte buffer shrinks to 20.
    out.resize(written);
    return out;
}

Bytes Digest::hash(DigestAlgorithm algorithm, std::string_view text) {
    return hash(algorithm, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Bytes Digest::hmac(DigestAlgorithm algorithm, const Bytes& key, const Bytes& data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int written = 0;
    static const std::uint8_t kNothing = 0;
    if (!HMAC(messageDigest(algorithm), key.empty() ? &kNothing : key.data(), static_cast<int>(key.size()),
              data.empty() ? &kNothing : data.data(), data.size(), out.data(), &written))
        return {};
    out.resize(written);
    return out;
}

}  // namespace platform
