/*
 * Runs DES, triple DES and AES through OpenSSL's EVP interface. Encryption and decryption share
 * run(), which has selectCipher match the key length to a cipher, checks the sizes, then makes the
 * init, update and final calls in that order. Unusable input and OpenSSL failures both come back
 * as nullopt. cmacAES is separate and computes its tag in a single call.
 */
#include "Platform/Crypto/Cipher.h"

#include "Platform/Crypto/SecureWipe.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace platform {

namespace {

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Picks the OpenSSL cipher for the request and the key bytes it takes. Single
// DES is run as three-key triple DES with K K K (encrypt-decrypt-encrypt with
// one key is one DES pass).
const EVP_CIPHER* selectCipher(CipherAlgorithm algorithm, CipherMode mode, const Bytes& key, Bytes& keyOut) {
    const bool cbc = mode == CipherMode::CBC;
    switch (algorithm) {
    case CipherAlgorithm::DES:
        // Exactly 8 bytes are accepted; the loop below turns them into the 24 that three-key
        // triple DES takes.
        if (key.size() != 8) return nullptr;
        keyOut.clear();
        for (int i = 0; i < 3; ++i) keyOut.insert(keyOut.end(), key.begin(), key.end());
        return cbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb();
    case CipherAlgorithm::TripleDES:
        keyOut = key;
        // A 16-byte key is two-key triple DES, where the first half also serves as the third key.
        if (key.size() == 16) return cbc ? EVP_des_ede_cbc() : EVP_des_ede_ecb();
        if (key.size() == 24) return cbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb();
        return nullptr;
    case CipherAlgorithm::AES:
        keyOut = key;
        if (key.size() == 16) return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        if (key.size() == 24) return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        if (key.size() == 32) return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        return nullptr;
    }
    return nullptr;
}

std::optional<Bytes> run(bool encrypting, CipherAlgorithm algorithm, CipherMode mode, CipherPadding padding,
                         const Bytes& key, const Bytes& iv, const Bytes& data) {
    Bytes cipherKey;
    // Declared after cipherKey, so it is destroyed first, while the buffer still exists, on every
    // return path.
    const WipeOnExit wipeKey(cipherKey);
    const EVP_CIPHER* cipher = selectCipher(algorithm, mode, key, cipherKey);
    if (!cipher) return std::nullopt;
    const std::size_t block = Cipher::blockSize(algorithm);
    if (mode == CipherMode::CBC && iv.size() != block) return std::nullopt;
    // OpenSSL takes lengths as int. The margin of two blocks keeps the cast below and the output
    // total within range.
    if (data.size() > static_cast<std::size_t>(INT_MAX) - 2 * block) return std::nullopt;
    // Ciphertext is always whole blocks, and so is unpadded plaintext. With AES, encrypting 20
    // bytes fails without padding but gives 32 bytes with PKCS7.
    if ((padding == CipherPadding::None || !encrypting) && data.size() % block != 0) return std::nullopt;

    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const unsigned char* ivPtr = mode == CipherMode::CBC ? iv.data() : nullptr;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, cipherKey.data(), ivPtr, encrypting ? 1 : 0) != 1)
        return std::nullopt;
    // OpenSSL pads by default, so None has to switch it off before any data is processed.
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding == CipherPadding::PKCS7 ? 1 : 0);

    // One spare block leaves room for padding. Encrypting 20 bytes with AES and PKCS7 allocates
    // 36: the update writes 16, the final call 16 more at offset 16, and the result is trimmed to
    // 32.
    Bytes out(data.size() + block);
    int written = 0;
    int total = 0;
    // An empty vector may have a null data pointer, so the update is skipped; with PKCS7,
    // encryption still produces one full block.
    if (!data.empty()) {
        if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1)
            return std::nullopt;
        total = written;
    }
    // When decrypting with PKCS7, malformed padding makes this call fail, as does empty input.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + total, &written) != 1) return std::nullopt;
    total += written;
    out.resize(static_cast<std::size_t>(total));
    return out;
}

}  // namespace

std::size_t Cipher::blockSize(CipherAlgorithm algorithm) {
    return algorithm == CipherAlgorithm::AES ? 16 : 8;
}

std::optional<Bytes> Cipher::encrypt(CipherAlgorithm algorithm, CipherMode mode, CipherPadding padding,
                                     const Bytes& key, const Bytes& iv, const Bytes& data) {
    return run(true, algorithm, mode, padding, key, iv, data);
}

std::optional<Bytes> Cipher::decrypt(CipherAlgorithm algorithm, CipherMode mode, CipherPadding padding,
                                     const Bytes& key, const Bytes& iv, const Bytes& data) {
    return run(false, algorithm, mode, padding, key, iv, data);
}

// The tag is 16 bytes for every key size, because it is one AES block. Other key lengths give
// nullopt.
std::optional<Bytes> Cipher::cmacAES(const Bytes& key, const Bytes& data) {
    const char* cipherName = key.size() == 16 ? "AES-128-CBC"
                             : key.size() == 24 ? "AES-192-CBC"
                             : key.size() == 32 ? "AES-256-CBC"
                                                : nullptr;
    if (!cipherName) return std::nullopt;
    Bytes out(16);
    std::size_t written = 0;
    // Gives OpenSSL a valid pointer for an empty message, which still has a tag; the length passed
    // stays 0.
    static const unsigned char kNothing = 0;
    if (!EVP_Q_mac(nullptr, "CMAC", nullptr, cipherName, nullptr, key.data(), key.size(),
                   data.empty() ? &kNothing : data.data(), data.size(), out.data(), out.size(), &written) ||
        written != out.size())
        return std::nullopt;
    return out;
}

}  // namespace platform
