/*
 * Gives TVXCipher::cipher a text interface. Each public call fills in what its name leaves out, no
 * IV and padding on, and passes through run(), which turns text and key into bytes. Encrypting and
 * deciphering differ only in the operation handed over, and the cipher's result comes back
 * unchanged.
 */
#include "Trovix/Core/Categories/NSStringEncryption.h"

#include "Trovix/Core/Categories/TVXCipher.h"

namespace trovix {

namespace {
// Copies the bytes as they are, without checking that they are valid UTF-8. The view carries its
// length, so zero bytes inside the text are kept.
platform::Bytes utf8(std::string_view text) {
    return platform::Bytes(text.begin(), text.end());
}
std::optional<platform::Bytes> run(std::string_view text, std::string_view key,
                                   const std::optional<platform::Bytes>& iv, TVXCipher::Operation operation,
                                   bool padding) {
    // The cipher takes the key first, while the functions here take the text first. Both have the
    // same type, so the compiler would not notice a swap.
    return TVXCipher::cipher(utf8(key), utf8(text), iv, operation, padding);
}
}  // namespace

using Bytes = platform::Bytes;

std::optional<Bytes> NSStringEncryption::encrypt(std::string_view text, std::string_view key) {
    return run(text, key, std::nullopt, TVXCipher::kEncrypt, true);
}
std::optional<Bytes> NSStringEncryption::encryptWithPadding(std::string_view text, std::string_view key, bool padding) {
    return run(text, key, std::nullopt, TVXCipher::kEncrypt, padding);
}
std::optional<Bytes> NSStringEncryption::encryptWithInitial(std::string_view text, std::string_view key,
                                                            const Bytes& iv) {
    return run(text, key, iv, TVXCipher::kEncrypt, true);
}
std::optional<Bytes> NSStringEncryption::encryptWithInitialAndPadding(std::string_view text, std::string_view key,
                                                                      const Bytes& iv, bool padding) {
    // An IV given here is passed on even when it is empty; only std::nullopt means that none was
    // given.
    return run(text, key, iv, TVXCipher::kEncrypt, padding);
}

std::optional<Bytes> NSStringEncryption::decrypt(std::string_view text, std::string_view key) {
    return run(text, key, std::nullopt, TVXCipher::kDecrypt, true);
}
// The padding flag must match the one used for encrypting: with it off, padding bytes added
// earlier stay at the end of the result.
std::optional<Bytes> NSStringEncryption::decryptWithPadding(std::string_view text, std::string_view key, bool padding) {
    return run(text, key, std::nullopt, TVXCipher::kDecrypt, padding);
}
std::optional<Bytes> NSStringEncryption::decryptWithInitial(std::string_view text, std::string_view key,
                                                            const Bytes& iv) {
    return run(text, key, iv, TVXCipher::kDecrypt, true);
}
std::optional<Bytes> NSStringEncryption::decryptWithInitialAndPadding(std::string_view text, std::string_view key,
                                                                      const Bytes& iv, bool padding) {
    return run(text, key, iv, TVXCipher::kDecrypt, padding);
}

}  // namespace trovix
