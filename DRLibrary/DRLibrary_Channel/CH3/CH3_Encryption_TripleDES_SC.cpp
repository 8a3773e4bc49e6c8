#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"

#include "Platform/Cipher.h"

namespace trovix {

using platform::Bytes;
using platform::Cipher;
using platform::CipherAlgorithm;
using platform::CipherMode;
using platform::CipherPadding;

namespace {
Bytes run(bool encrypting, CipherMode mode, const Bytes& data, const Bytes& key, const Bytes& iv) {
    const Bytes k = CH3_Encryption_TripleDES_SC::CheckKey(key);
    if (k.empty()) return {};
    auto out = encrypting ? Cipher::encrypt(CipherAlgorithm::TripleDES, mode, CipherPadding::None, k, iv, data)
                          : Cipher::decrypt(CipherAlgorithm::TripleDES, mode, CipherPadding::None, k, iv, data);
    return out ? *out : Bytes{};
}
const Bytes& zero() {
    static const Bytes z(8, 0);
    return z;
}
}  // namespace

Bytes CH3_Encryption_TripleDES_SC::CheckKey(const Bytes& key) {
    if (key.size() < 16) return {};
    Bytes k(key.begin(), key.begin() + 16);
    if (key.size() == 16) {
        k.insert(k.end(), key.begin(), key.begin() + 8);
    } else if (key.size() == 24) {
        k.insert(k.end(), key.begin() + 16, key.end());
    } else {
        k.insert(k.end(), 8, 0);
    }
    return k;
}

Bytes CH3_Encryption_TripleDES_SC::encrypt(const Bytes& data, const Bytes& key) {
    return run(true, CipherMode::ECB, data, key, zero());
}
Bytes CH3_Encryption_TripleDES_SC::decrypt(const Bytes& data, const Bytes& key) {
    return run(false, CipherMode::ECB, data, key, zero());
}
Bytes CH3_Encryption_TripleDES_SC::encrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(true, CipherMode::CBC, data, key, zero());
}
Bytes CH3_Encryption_TripleDES_SC::decrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(false, CipherMode::CBC, data, key, zero());
}
Bytes CH3_Encryption_TripleDES_SC::encrypt_CBC(const Bytes& data, const Bytes& key, const std::optional<Bytes>& iv) {
    if (!iv) return encrypt_CBC(data, key);
    if (iv->size() < 8) return {};
    return run(true, CipherMode::CBC, data, key, Bytes(iv->begin(), iv->begin() + 8));
}

}  // namespace trovix
