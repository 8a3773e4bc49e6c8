// Message digests and HMAC on OpenSSL: SHA-1, SHA-256, SHA-512 and MD5.
// Stateless; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

enum class DigestAlgorithm { SHA1, SHA256, SHA512, MD5 };

class Digest {
public:
    static Bytes hash(DigestAlgorithm algorithm, const std::uint8_t* data, std::size_t length);
    static Bytes hash(DigestAlgorithm algorithm, const Bytes& data) { return hash(algorithm, data.data(), data.size()); }
    // The digest of the text's bytes as they stand (UTF-8 for our texts).
    static Bytes hash(DigestAlgorithm algorithm, std::string_view text);

    static Bytes sha1(const Bytes& data) { return hash(DigestAlgorithm::SHA1, data); }
    static Bytes sha256(const Bytes& data) { return hash(DigestAlgorithm::SHA256, data); }
    static Bytes sha512(const Bytes& data) { return hash(DigestAlgorithm::SHA512, data); }
    static Bytes md5(const Bytes& data) { return hash(DigestAlgorithm::MD5, data); }

    static Bytes hmac(DigestAlgorithm algorithm, const Bytes& key, const Bytes& data);

    // 20, 32, 64 or 16.
    static std::size_t length(DigestAlgorithm algorithm);
};

}  // namespace platform
