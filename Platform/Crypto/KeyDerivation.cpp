/*
 * Derives keys with OpenSSL's PBKDF2. Both forms defined here end in one call, which checks the
 * sizes first and answers empty bytes if a check or OpenSSL itself fails.
 */
#include "Platform/Crypto/KeyDerivation.h"

#include "Platform/Crypto/OpenSslDigest.h"

#include <climits>

namespace platform {

using opensslsupport::messageDigest;

Bytes KeyDerivation::pbkdf2(DigestAlgorithm algorithm, const Bytes& password, const Bytes& salt,
                            unsigned iterations, std::size_t length) {
    // OpenSSL takes these counts as int, so anything above INT_MAX is refused here; the casts
    // below rely on this check to keep their values.
    if (iterations == 0 || length == 0 || iterations > static_cast<unsigned>(INT_MAX) ||
        length > static_cast<std::size_t>(INT_MAX) || password.size() > static_cast<std::size_t>(INT_MAX) ||
        salt.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    Bytes out(length);
    static const unsigned char kNothing = 0;
    // An empty password or salt is allowed: it is passed as a valid address with length 0, not as
    // a possibly null pointer.
    if (PKCS5_PBKDF2_HMAC(password.empty() ? reinterpret_cast<const char*>(&kNothing)
                                           : reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.empty() ? &kNothing : salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), messageDigest(algorithm),
                          static_cast<int>(length), out.data()) != 1)
        return {};
    return out;
}

Bytes KeyDerivation::pbkdf2HmacSha1(std::string_view password, std::string_view salt, unsigned iterations,
                                    std::size_t length) {
    return pbkdf2(DigestAlgorithm::SHA1, Bytes(password.begin(), password.end()), Bytes(salt.begin(), salt.end()),
                  iterations, length);
}

}  // namespace platform
