// The block-cipher call shared by the .cpp files of the reader driver's cipher
// classes (CH3_Encryption_AES, CH3_Encryption_DES_SC,
// CH3_Encryption_TripleDES_SC): no padding, and empty data wherever the cipher
// refuses a request. Internal to those files.
#pragma once

#include "Platform/Crypto/Cipher.h"
#include "Platform/Crypto/SecureWipe.h"

#include <optional>

namespace trovix::ch3cipher {

// Runs the cipher under the key as its class formed it; an empty key (one the
// class refused) or a request the cipher refuses gives empty data. The formed
// key is a copy of the caller's secret: it is wiped before the call returns.
inline platform::Bytes run(platform::CipherAlgorithm algorithm, bool encrypting, platform::CipherMode mode,
                           platform::Bytes key, const platform::Bytes& iv, const platform::Bytes& data) {
    using platform::Cipher;
    using platform::CipherPadding;
    const platform::WipeOnExit wipeKey(key);
    if (key.empty()) return {};
    auto out = encrypting ? Cipher::encrypt(algorithm, mode, CipherPadding::None, key, iv, data)
                          : Cipher::decrypt(algorithm, mode, CipherPadding::None, key, iv, data);
    return out ? *out : platform::Bytes{};
}

// The vector of a CBC call that takes a caller's vector: the zero vector when
// none is given, else its first block; nothing when it is shorter than a block.
inline std::optional<platform::Bytes> cbcVector(platform::CipherAlgorithm algorithm,
                                                const std::optional<platform::Bytes>& iv) {
    if (!iv) return platform::Cipher::zeroIV(algorithm);
    const std::size_t block = platform::Cipher::blockSize(algorithm);
    if (iv->size() < block) return std::nullopt;
    return platform::Bytes(iv->begin(), iv->begin() + static_cast<std::ptrdiff_t>(block));
}

}  // namespace trovix::ch3cipher
