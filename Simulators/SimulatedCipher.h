// The block-cipher run the simulated readers check and make their
// enciphered fields with, on OpenSSL: one unpadded pass over whole blocks.
// Pure function, any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <openssl/types.h>

namespace simulators {

// `data` enciphered (or deciphered) with `cipher` under `key`, without
// padding; `iv` for the chained modes, nullptr for ECB. Empty when OpenSSL
// refuses (a key or IV of the wrong size, data not whole blocks).
platform::Bytes runCipher(const EVP_CIPHER* cipher, bool encrypt, const platform::Bytes& key, const unsigned char* iv,
                          const platform::Bytes& data);

}  // namespace simulators
