// The one AES routine behind the store's string cipher and the data and text
// encryption helpers: AES-256 in CBC mode under a 32-byte key (key material
// of any other length is hashed with SHA-256 first), PKCS#7 padding unless
// turned off, and an all-zero IV unless the caller gives one. Stateless; any
// thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>

namespace trovix {

class TVXCipher {
public:
    enum Operation { kEncrypt = 0, kDecrypt = 1 };

    // Runs the cipher over `input` and answers the bytes produced. When
    // `output` is given it receives the same bytes. An IV, when given, must
    // be 16 bytes.
    //
    // Raises TVXCipherException: "InputAlignmentException" for input that is
    // not a whole number of 16-byte blocks where the cipher needs one
    // (deciphering, or enciphering without padding), "DecryptionException."
    // for data that does not decipher (bad padding: a wrong key or damaged
    // data), "IllegalParameterValueException" for an IV of the wrong length.
    static std::optional<platform::Bytes> cipher(const platform::Bytes& key, const platform::Bytes& input,
                                                 const std::optional<platform::Bytes>& iv, Operation operation,
                                                 bool padding, platform::Bytes* output = nullptr);

    // The 32-byte SHA-256 digest.
    static platform::Bytes sha256(const platform::Bytes& data);
    // The key the routine uses for the key material: itself when it is 32
    // bytes long, else its SHA-256 digest.
    static platform::Bytes cipherKey(const platform::Bytes& keyMaterial);
};

}  // namespace trovix
