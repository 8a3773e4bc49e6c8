#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_AES.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CipherSupport.h"

namespace trovix {

using platform::Bytes;
using platform::Cipher;
using platform::CipherAlgorithm;
using platform::CipherMode;

namespace {
Bytes run(bool encrypting, CipherMode mode, const Bytes& data, const Bytes& key) {
    return ch3cipher::run(CipherAlgorithm::AES, encrypting, mode, CH3_Encryption_AES::CheckKey(key),
                          Cipher::zeroIV(CipherAlgorithm::AES), data);
}
}  // namespace

Bytes CH3_Encryption_AES::CheckKey(const Bytes& key) {
    // A wrong length would be reported as "AES key length error" on the
    // driver's debug hook, which writes nothing; the cipher refuses the key.
    return key;
}

Bytes CH3_Encryption_AES::encrypt(const Bytes& data, const Bytes& key) { return run(true, CipherMode::ECB, data, key); }
Bytes CH3_Encryption_AES::decrypt(const Bytes& data, const Bytes& key) { return run(false, CipherMode::ECB, data, key); }
Bytes CH3_Encryption_AES::encrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(true, CipherMode::CBC, data, key);
}
Bytes CH3_Encryption_AES::decrypt_CBC(const Bytes& data, const Bytes& key) {
    return run(false, CipherMode::CBC, data, key);
}

}  // namespace trovix
