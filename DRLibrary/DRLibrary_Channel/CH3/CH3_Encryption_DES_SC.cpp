/*
 * Runs single DES in ECB or CBC mode, with every public operation passing through one helper that
 * trims the key and supplies a zero vector by default. A refusal comes back as empty data, so
 * callers check the size of the result.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_DES_SC.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CipherSupport.h"

namespace trovix {

using platform::Bytes;
using platform::Cipher;
using platform::CipherAlgorithm;
using platform::CipherMode;

namespace {
constexpr CipherAlgorithm kAlgorithm = CipherAlgorithm::DES;
Bytes run(bool encrypting, CipherMode mode, const Bytes& data, const Bytes& key,
          const Bytes& iv = Cipher::zeroIV(kAlgorithm)) {
    return ch3cipher::run(kAlgorithm, encrypting, mode, CH3_Encryption_DES_SC::CheckKey(key), iv, data);
}
}  // namespace

// Bytes past the eighth are ignored, so a 16-byte key works as its left half alone.
Bytes CH3_Encryption_DES_SC::CheckKey(const Bytes& key) {
    if (key.size() < 8) return {};
    return Bytes(key.begin(), key.begin() + 8);
}

Bytes CH3_Encryption_DES_SC::encrypt(const Bytes& data, const Bytes& key) {
    return run(true, CipherMode::ECB, data, key);
}
Bytes CH3_Encryption_DES_SC::decrypt(const Bytes& data, const Bytes& key) {
    return run(false, CipherMode::ECB, data, key);
}
Bytes CH3_Encryption_DES_SC::encrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(true, CipherMode::CBC, data, key);
}
Bytes CH3_Encryption_DES_SC::decrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(false, CipherMode::CBC, data, key);
}
Bytes CH3_Encryption_DES_SC::encrypt_CBC(const Bytes& data, const Bytes& key, const std::optional<Bytes>& iv) {
    // A refused vector ends here with empty data, instead of the call going on with the zero
    // default.
    const auto vector = ch3cipher::cbcVector(kAlgorithm, iv);
    return vector ? run(true, CipherMode::CBC, data, key, *vector) : Bytes{};
}

}  // namespace trovix
