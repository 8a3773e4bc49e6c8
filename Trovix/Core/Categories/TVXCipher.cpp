/*
 * Feeds key material, IV and input to a single AES-CBC call on the platform cipher and reports its
 * refusal as a TVXCipherException. The IV length is tested first and the input length second, both
 * before the cipher runs. No state is kept, so enciphering the same input under the same key and
 * IV gives the same bytes.
 */
#include "Trovix/Core/Categories/TVXCipher.h"

#include "Platform/Crypto/Cipher.h"
#include "Platform/Crypto/Digest.h"
#include "Trovix/Core/Categories/TVXCipherException.h"

namespace trovix {

namespace {
constexpr std::size_t kBlock = 16;
constexpr std::size_t kKeyLength = 32;
}  // namespace

platform::Bytes TVXCipher::sha256(const platform::Bytes& data) {
    return platform::Digest::sha256(data);
}

platform::Bytes TVXCipher::cipherKey(const platform::Bytes& keyMaterial) {
    // A digest is itself 32 bytes long, so applying this to its own result changes nothing.
    return keyMaterial.size() == kKeyLength ? keyMaterial : sha256(keyMaterial);
}

std::optional<platform::Bytes> TVXCipher::cipher(const platform::Bytes& key, const platform::Bytes& input,
                                                 const std::optional<platform::Bytes>& iv, Operation operation,
                                                 bool padding, platform::Bytes* output) {
    const platform::Bytes aesKey = cipherKey(key);
    const platform::Bytes vector = iv ? *iv : platform::Bytes(kBlock, 0);
    if (vector.size() != kBlock) throw TVXCipherException::forStatus(TVXCipherException::kParamError);
    const bool deciphering = operation == kDecrypt;
    // Enciphering with padding takes any length, because PKCS#7 fills the last block: 20 bytes
    // become 32, and 16 also become 32. Empty input passes this test, 0 being a multiple of 16.
    if ((deciphering || !padding) && input.size() % kBlock != 0) {
        throw TVXCipherException::forStatus(TVXCipherException::kAlignmentError);
    }
    const auto pad = padding ? platform::CipherPadding::PKCS7 : platform::CipherPadding::None;
    auto result = deciphering ? platform::Cipher::decrypt(platform::CipherAlgorithm::AES, platform::CipherMode::CBC,
                                                          pad, aesKey, vector, input)
                              : platform::Cipher::encrypt(platform::CipherAlgorithm::AES, platform::CipherMode::CBC,
                                                          pad, aesKey, vector, input);
    if (!result) {
        // The shape of the input was checked above, so a refusal while
        // deciphering is a failed padding check.
        throw TVXCipherException::forStatus(deciphering ? TVXCipherException::kDecodeError
                                                        : TVXCipherException::kParamError);
    }
    // Reached on success only, so `output` keeps its old content when an exception is thrown.
    if (output) *output = *result;
    return result;
}

}  // namespace trovix
