/*
 * Turns each convenience call into one TVXCipher::cipher call that differs only in direction, IV
 * and padding flag. The password forms convert the text to bytes and go through encrypt or
 * decrypt, so they share the default IV and padding. Results, including an empty optional, are
 * passed on unchanged.
 */
#include "Trovix/Core/Categories/NSDataEncryption.h"

#include "Trovix/Core/Categories/TVXCipher.h"

namespace trovix {

namespace {
// Copies the bytes as they stand, without checking the encoding or adding a terminator.
platform::Bytes utf8(std::string_view text) {
    return platform::Bytes(text.begin(), text.end());
}
}  // namespace

using Bytes = platform::Bytes;

std::optional<Bytes> NSDataEncryption::encrypt(const Bytes& data, const Bytes& key) {
    return TVXCipher::cipher(key, data, std::nullopt, TVXCipher::kEncrypt, true);
}
std::optional<Bytes> NSDataEncryption::encryptWithString(const Bytes& data, std::string_view password) {
    return encrypt(data, utf8(password));
}
std::optional<Bytes> NSDataEncryption::encryptWithInitial(const Bytes& data, const Bytes& key, const Bytes& iv) {
    return TVXCipher::cipher(key, data, iv, TVXCipher::kEncrypt, true);
}
// AES-CBC works on 16-byte blocks, so with padding off the data should already be a multiple of 16
// long.
std::optional<Bytes> NSDataEncryption::encryptWithPadding(const Bytes& data, const Bytes& key, bool padding) {
    return TVXCipher::cipher(key, data, std::nullopt, TVXCipher::kEncrypt, padding);
}
std::optional<Bytes> NSDataEncryption::encryptWithInitialAndPadding(const Bytes& data, const Bytes& key,
                                                                    const Bytes& iv, bool padding) {
    return TVXCipher::cipher(key, data, iv, TVXCipher::kEncrypt, padding);
}

std::optional<Bytes> NSDataEncryption::decrypt(const Bytes& data, const Bytes& key) {
    return TVXCipher::cipher(key, data, std::nullopt, TVXCipher::kDecrypt, true);
}
std::optional<Bytes> NSDataEncryption::decryptWithString(const Bytes& data, std::string_view password) {
    return decrypt(data, utf8(password));
}
std::optional<Bytes> NSDataEncryption::decryptWithInitial(const Bytes& data, const Bytes& key, const Bytes& iv) {
    return TVXCipher::cipher(key, data, iv, TVXCipher::kDecrypt, true);
}
// The padding flag must be the one used to encrypt: with it off, any padding bytes in the
// plaintext are not removed.
std::optional<Bytes> NSDataEncryption::decryptWithPadding(const Bytes& data, const Bytes& key, bool padding) {
    return TVXCipher::cipher(key, data, std::nullopt, TVXCipher::kDecrypt, padding);
}
std::optional<Bytes> NSDataEncryption::decryptWithInitialAndPadding(const Bytes& data, const Bytes& key,
                                                                    const Bytes& iv, bool padding) {
    return TVXCipher::cipher(key, data, iv, TVXCipher::kDecrypt, padding);
}

}  // namespace trovix
