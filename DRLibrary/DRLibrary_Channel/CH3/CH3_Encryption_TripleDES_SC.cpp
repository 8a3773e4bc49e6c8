/*
 * Turns each triple-DES request into one call of the channel's shared cipher helper. The public
 * methods only choose direction, mode and start vector; a local function puts every key through
 * CheckKey first, so a key that is too short arrives at the helper as an empty one. Nothing is
 * kept between calls.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CipherSupport.h"

namespace trovix {

using platform::Bytes;
using platform::Cipher;
using platform::CipherAlgorithm;
using platform::CipherMode;

namespace {
constexpr CipherAlgorithm kAlgorithm = CipherAlgorithm::TripleDES;
Bytes run(bool encrypting, CipherMode mode, const Bytes& data, const Bytes& key,
          const Bytes& iv = Cipher::zeroIV(kAlgorithm)) {
    return ch3cipher::run(kAlgorithm, encrypting, mode, CH3_Encryption_TripleDES_SC::CheckKey(key), iv, data);
}
}  // namespace

Bytes CH3_Encryption_TripleDES_SC::CheckKey(const Bytes& key) {
    if (key.size() < 16) return {};
    Bytes k(key.begin(), key.begin() + 16);
    if (key.size() == 16) {
        // Two-key form: 16 bytes plus the first 8 again make 24, so the first and third DES steps
        // use the same key.
        k.insert(k.end(), key.begin(), key.begin() + 8);
    } else if (key.size() == 24) {
        k.insert(k.end(), key.begin() + 16, key.end());
    } else {
        k.insert(k.end(), 8, 0);
    }
    return k;
}

Bytes CH3_Encryption_TripleDES_SC::encrypt(const Bytes& data, const Bytes& key) {
    return run(true, CipherMode::ECB, data, key);
}
Bytes CH3_Encryption_TripleDES_SC::decrypt(const Bytes& data, const Bytes& key) {
    return run(false, CipherMode::ECB, data, key);
}
Bytes CH3_Encryption_TripleDES_SC::encrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(true, CipherMode::CBC, data, key);
}
Bytes CH3_Encryption_TripleDES_SC::decrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(false, CipherMode::CBC, data, key);
}
Bytes CH3_Encryption_TripleDES_SC::encrypt_CBC(const Bytes& data, const Bytes& key, const std::optional<Bytes>& iv) {
    // No value here means a refused vector, not an absent one: an absent `iv` comes back as the
    // all-zero vector and the encryption goes on.
    const auto vector = ch3cipher::cbcVector(kAlgorithm, iv);
    return vector ? run(true, CipherMode::CBC, data, key, *vector) : Bytes{};
}

}  // namespace trovix
