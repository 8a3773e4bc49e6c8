// Triple-DES (encrypt-decrypt-encrypt) block operations of the reader driver
// (class operations, any thread). The key is made 24 bytes K1 K2 K3 from the
// first 16 bytes and, for K3, K1 again for a 16-byte key, bytes 16 to 23 for a
// 24-byte key and 8 zero bytes for any other length of at least 16; a key
// shorter than 16 bytes is refused. No padding; CBC starts from an all-zero
// vector unless a vector is given. A refused request answers empty data.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>

namespace trovix {

class CH3_Encryption_TripleDES_SC {
public:
    static platform::Bytes encrypt(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes decrypt(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes encrypt_CBC(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes decrypt_CBC(const platform::Bytes& data, const platform::Bytes& key);
    // CBC from the first 8 bytes of `iv` (all zero when absent; a vector
    // shorter than 8 bytes is refused).
    static platform::Bytes encrypt_CBC(const platform::Bytes& data, const platform::Bytes& key,
                                       const std::optional<platform::Bytes>& iv);
    // The 24-byte key; empty for a key shorter than 16 bytes.
    static platform::Bytes CheckKey(const platform::Bytes& key);
};

}  // namespace trovix
