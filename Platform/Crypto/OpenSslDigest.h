// The OpenSSL message digest of each DigestAlgorithm, shared by the .cpp files
// of Digest and KeyDerivation. Internal: it brings in OpenSSL headers, so no
// public header may include it.
#pragma once

#include "Platform/Crypto/Digest.h"

#include <openssl/evp.h>

namespace platform::opensslsupport {

inline const EVP_MD* messageDigest(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::SHA1: return EVP_sha1();
    case DigestAlgorithm::SHA256: return EVP_sha256();
    case DigestAlgorithm::SHA512: return EVP_sha512();
    case DigestAlgorithm::MD5: return EVP_md5();
    }
    return EVP_sha256();
}

}  // namespace platform::opensslsupport
