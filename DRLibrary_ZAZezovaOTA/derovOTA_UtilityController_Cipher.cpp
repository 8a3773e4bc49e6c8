// The cipher operations of the update utility: the DES and triple-DES
// wrappers, the ANSI X9.19 MAC and the key derivations of an update by hex.
// Every byte copy of a key made here is wiped before it goes out of scope.
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary_ZAZezovaOTA/Encryption/derovOTA_Encryption_DES_SC.h"
#include "DRLibrary_ZAZezovaOTA/Encryption/derovOTA_Encryption_TripleDES_SC.h"
#include "Platform/Crypto/SecureWipe.h"

namespace trovix {

using platform::Bytes;
using platform::WipeOnExit;

namespace {

constexpr std::size_t kBlock = 8;
constexpr std::size_t kX919KeyLength = 24;
constexpr std::size_t kUidCharacters = 24;

// The bytes of a key's hex text, read in place: the trimming form would leave
// an unwiped copy of the text behind.
Bytes secretBytes(const std::string& hex) {
    return CH3_UtilityController::sharedController().hexStringToBytes(hex, false);
}

Bytes part(const Bytes& key, std::size_t index) {
    return Bytes(key.begin() + static_cast<std::ptrdiff_t>(index * kBlock),
                 key.begin() + static_cast<std::ptrdiff_t>((index + 1) * kBlock));
}

}  // namespace

Bytes derovOTA_UtilityController::encrypt_DES(const Bytes& data, const Bytes& keyData, bool isCBC) const {
    return CH3_UtilityController::sharedController().encrypt_DES(data, keyData, isCBC);
}

Bytes derovOTA_UtilityController::decrypt_DES(const Bytes& data, const Bytes& keyData, bool isCBC) const {
    return CH3_UtilityController::sharedController().decrypt_DES(data, keyData, isCBC);
}

std::string derovOTA_UtilityController::encrypt_DES(const std::string& data, const std::string& keyString,
                                                    bool isCBC) const {
    Bytes key = secretBytes(keyString);
    const WipeOnExit wipeKey(key);
    return nsDataToHexString(encrypt_DES(hexStringToBytes(data), key, isCBC));
}

std::string derovOTA_UtilityController::decrypt_DES(const std::string& data, const std::string& keyString,
                                                    bool isCBC) const {
    Bytes key = secretBytes(keyString);
    const WipeOnExit wipeKey(key);
    return nsDataToHexString(decrypt_DES(hexStringToBytes(data), key, isCBC));
}

Bytes derovOTA_UtilityController::encrypt_TDES(const Bytes& data, const Bytes& keyData,
                                               const std::optional<Bytes>& IV, bool isCBC) const {
    // Equal key parts need no branch of their own: the cipher then computes
    // single DES, with the same vector.
    return isCBC ? derovOTA_Encryption_TripleDES_SC::encrypt_CBC(data, keyData, IV)
                 : derovOTA_Encryption_TripleDES_SC::encrypt(data, keyData);
}

std::string derovOTA_UtilityController::encrypt_TDES(const std::string& data, const std::string& keyString,
                                                     bool isCBC) const {
    Bytes key = secretBytes(keyString);
    const WipeOnExit wipeKey(key);
    return nsDataToHexString(encrypt_TDES(hexStringToBytes(data), key, std::nullopt, isCBC));
}

Bytes derovOTA_UtilityController::ANSI_X9_19(const Bytes& data, const Bytes& keyData) const {
    if (keyData.size() != kX919KeyLength) return {};
    Bytes k1 = part(keyData, 0), k2 = part(keyData, 1), k3 = part(keyData, 2);
    const WipeOnExit wipe1(k1), wipe2(k2), wipe3(k3);
    const Bytes chained = derovOTA_Encryption_DES_SC::encrypt_CBC(data, k1);
    if (chained.empty()) return {};
    const Bytes last(chained.end() - static_cast<std::ptrdiff_t>(std::min(kBlock, chained.size())), chained.end());
    return derovOTA_Encryption_DES_SC::encrypt(derovOTA_Encryption_DES_SC::decrypt(last, k2), k3);
}

std::string derovOTA_UtilityController::ANSI_X9_19(const std::string& data, const std::string& keyString) const {
    if (keyString.size() != 2 * kX919KeyLength) return {};
    Bytes key = secretBytes(keyString);
    const WipeOnExit wipeKey(key);
    return nsDataToHexString(ANSI_X9_19(hexStringToBytes(data), key));
}

std::string derovOTA_UtilityController::getKekByUID(const std::string& uid, const std::string& bdk,
                                                    bool isCBC) const {
    if (uid.size() < kUidCharacters) return {};
    Bytes baseKey = secretBytes(bdk);
    const WipeOnExit wipeBaseKey(baseKey);
    // Only the two triple-DES key forms: any other length would be widened
    // with a zero third part, a weaker key than the app meant to give.
    if (baseKey.size() != 16 && baseKey.size() != 24) return {};
    const std::string u = uid.substr(0, kUidCharacters);
    Bytes kek = encrypt_TDES(hexStringToBytes(u + u), baseKey, std::nullopt, isCBC);
    const WipeOnExit wipeKek(kek);
    return nsDataToHexString(kek);
}

std::string derovOTA_UtilityController::getEncPLKOrMACK(const std::string& key, const std::string& kek,
                                                        bool /*isPLK*/) const {
    Bytes clear = secretBytes(key), kekBytes = secretBytes(kek);
    const WipeOnExit wipeClear(clear), wipeKek(kekBytes);
    return nsDataToHexString(encrypt_TDES(clear, kekBytes, std::nullopt, false));
}

std::string derovOTA_UtilityController::getKcv(const std::string& key, int numberOfByte) const {
    Bytes keyBytes = secretBytes(key);
    const WipeOnExit wipeKey(keyBytes);
    const std::string check = nsDataToHexString(encrypt_TDES(Bytes(kBlock, 0), keyBytes, std::nullopt, false));
    const std::size_t digits = numberOfByte > 0 ? 2 * static_cast<std::size_t>(numberOfByte) : 0;
    if (check.size() < digits) return "000000";
    return check.substr(0, digits);
}

}  // namespace trovix
