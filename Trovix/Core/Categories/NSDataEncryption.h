// AES encryption of byte data with key material (TVXCipher: AES-256 CBC, the
// key hashed with SHA-256 unless it is 32 bytes, PKCS#7 padding unless turned
// off, an all-zero IV unless one is given). Static members only; any thread.
// Every operation raises TVXCipherException as TVXCipher::cipher does.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>
#include <string_view>

namespace trovix {

class NSDataEncryption {
public:
    using Bytes = platform::Bytes;

    static std::optional<Bytes> encrypt(const Bytes& data, const Bytes& key);
    // The password's UTF-8 bytes as key material.
    static std::optional<Bytes> encryptWithString(const Bytes& data, std::string_view password);
    static std::optional<Bytes> encryptWithInitial(const Bytes& data, const Bytes& key, const Bytes& iv);
    static std::optional<Bytes> encryptWithPadding(const Bytes& data, const Bytes& key, bool padding);
    static std::optional<Bytes> encryptWithInitialAndPadding(const Bytes& data, const Bytes& key, const Bytes& iv,
                                                             bool padding);

    static std::optional<Bytes> decrypt(const Bytes& data, const Bytes& key);
    static std::optional<Bytes> decryptWithString(const Bytes& data, std::string_view password);
    static std::optional<Bytes> decryptWithInitial(const Bytes& data, const Bytes& key, const Bytes& iv);
    static std::optional<Bytes> decryptWithPadding(const Bytes& data, const Bytes& key, bool padding);
    static std::optional<Bytes> decryptWithInitialAndPadding(const Bytes& data, const Bytes& key, const Bytes& iv,
                                                             bool padding);
};

}  // namespace trovix
