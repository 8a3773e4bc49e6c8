// AES encryption of a text's UTF-8 bytes under a text key (its UTF-8 bytes
// as key material), through TVXCipher: AES-256 CBC, the key hashed with
// SHA-256 unless it is 32 bytes, PKCS#7 padding unless turned off, an
// all-zero IV unless one is given. Every operation answers data; deciphering
// treats the text's bytes as the ciphertext. Static members only; any thread.
// Every operation raises TVXCipherException as TVXCipher::cipher does.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>
#include <string_view>

namespace trovix {

class NSStringEncryption {
public:
    using Bytes = platform::Bytes;

    static std::optional<Bytes> encrypt(std::string_view text, std::string_view key);
    static std::optional<Bytes> encryptWithPadding(std::string_view text, std::string_view key, bool padding);
    static std::optional<Bytes> encryptWithInitial(std::string_view text, std::string_view key, const Bytes& iv);
    static std::optional<Bytes> encryptWithInitialAndPadding(std::string_view text, std::string_view key,
                                                             const Bytes& iv, bool padding);

    static std::optional<Bytes> decrypt(std::string_view text, std::string_view key);
    static std::optional<Bytes> decryptWithPadding(std::string_view text, std::string_view key, bool padding);
    static std::optional<Bytes> decryptWithInitial(std::string_view text, std::string_view key, const Bytes& iv);
    static std::optional<Bytes> decryptWithInitialAndPadding(std::string_view text, std::string_view key,
                                                             const Bytes& iv, bool padding);
};

}  // namespace trovix
