/*
 * Runs one cipher pass with OpenSSL and returns the result, or nothing if a step fails.
 */
#include "Simulators/SimulatedCipher.h"

#include <openssl/evp.h>

namespace simulators {

platform::Bytes runCipher(const EVP_CIPHER* cipher, bool encrypt, const platform::Bytes& key, const unsigned char* iv,
                          const platform::Bytes& data) {
    // One spare block is room OpenSSL may ask for; with 16-byte blocks, 32 bytes of data get 48
    // and are cut back to 32.
    platform::Bytes out(data.size() + static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher)));
    int n = 0, m = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool ok = ctx && EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx, out.data() + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

}  // namespace simulators
