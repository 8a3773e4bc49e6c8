// Block ciphers on OpenSSL: DES, triple DES and AES in ECB and CBC modes, with
// or without PKCS#7 padding. Stateless; any thread.
//
// Keys: DES takes 8 bytes (computed as triple DES with the key K K K, which
// gives the same result and needs no legacy provider); triple DES takes 16
// bytes (K1 K2, used as K1 K2 K1) or 24 bytes (K1 K2 K3); AES takes 16, 24 or
// 32 bytes. CBC needs an initial vector of one block (8 bytes for DES and
// triple DES, 16 for AES); ECB ignores it.
//
// AES-CMAC (the message authentication code built on AES) gives the whole
// 16-byte tag of any message under an AES key of 16, 24 or 32 bytes.
//
// Every operation answers nothing (std::nullopt) when the request is refused:
// a key or vector of the wrong length, unpadded data that is not a whole
// number of blocks, or bad padding on decryption.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstddef>
#include <optional>

namespace platform {

enum class CipherAlgorithm { DES, TripleDES, AES };
enum class CipherMode { ECB, CBC };
enum class CipherPadding { None, PKCS7 };

class Cipher {
public:
    static std::optional<Bytes> encrypt(CipherAlgorithm algorithm, CipherMode mode, CipherPadding padding,
                                        const Bytes& key, const Bytes& iv, const Bytes& data);
    static std::optional<Bytes> decrypt(CipherAlgorithm algorithm, CipherMode mode, CipherPadding padding,
                                        const Bytes& key, const Bytes& iv, const Bytes& data);

    static std::optional<Bytes> cmacAES(const Bytes& key, const Bytes& data);

    // 8 for DES and triple DES, 16 for AES.
    static std::size_t blockSize(CipherAlgorithm algorithm);
    // An all-zero vector of one block.
    static Bytes zeroIV(CipherAlgorithm algorithm) { return Bytes(blockSize(algorithm), 0); }
};

}  // namespace platform
