// Single-DES block operations of the reader driver (class operations, any
// thread). The key is the first 8 bytes of the given key; a shorter key is
// refused. No padding; CBC starts from an all-zero vector unless a vector is
// given. A refused request (short key, data not a whole number of 8-byte
// blocks) answers empty data.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>

namespace trovix {

class CH3_Encryption_DES_SC {
public:
    static platform::Bytes encrypt(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes decrypt(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes encrypt_CBC(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes decrypt_CBC(const platform::Bytes& data, const platform::Bytes& key);
    // CBC from the first 8 bytes of `iv` (all zero when absent; a vector
    // shorter than 8 bytes is refused).
    static platform::Bytes encrypt_CBC(const platform::Bytes& data, const platform::Bytes& key,
                                       const std::optional<platform::Bytes>& iv);
    // The first 8 bytes of the key; empty when the key is shorter.
    static platform::Bytes CheckKey(const platform::Bytes& key);
};

}  // namespace trovix
