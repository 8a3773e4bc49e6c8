// AES block operations of the reader driver (class operations, any thread).
// No padding is added or removed; CBC starts from an all-zero vector. A
// refused request (a key that is not 16, 24 or 32 bytes, data that is not a
// whole number of 16-byte blocks) answers empty data.
#pragma once

#include "Platform/Records/Hex.h"

namespace trovix {

class CH3_Encryption_AES {
public:
    static platform::Bytes encrypt(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes decrypt(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes encrypt_CBC(const platform::Bytes& data, const platform::Bytes& key);
    static platform::Bytes decrypt_CBC(const platform::Bytes& data, const platform::Bytes& key);
    // The key as the cipher takes it: unchanged (a wrong length is refused by
    // the cipher afterwards).
    static platform::Bytes CheckKey(const platform::Bytes& key);
};

}  // namespace trovix
