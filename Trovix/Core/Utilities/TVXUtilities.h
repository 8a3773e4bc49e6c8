// The store password setting and the string cipher of the local store.
//
// The store password is a setting the host app supplies (setStorePassword)
// before the local store is first used; every store key is derived from its
// UTF-8 bytes, so data stored under one password stays readable while the app
// supplies the same value. There is no built-in password: until one is set,
// nothing can be enciphered or deciphered and the store refuses to work.
//
// The string cipher: AES-256 CBC with an all-zero IV and PKCS#7 padding,
// keyed by the password's UTF-8 bytes when they are exactly 32 bytes long and
// by their SHA-256 digest otherwise. Equal texts give equal ciphertexts (the
// store relies on that only to keep columns comparable).
//
// Static members only. The setting is guarded by a lock, so any thread may
// read or set it; the host app sets it once, before the store is used.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>
#include <string>
#include <string_view>

namespace trovix {

class TVXUtilities {
public:
    // An empty or missing password clears the setting.
    static void setStorePassword(const std::optional<std::string>& password);
    static std::optional<std::string> storePassword();
    static bool hasStorePassword() { return storePassword().has_value(); }

    // The ciphertext of the text's UTF-8 bytes; nothing for an empty or
    // missing text, or when no store password is set.
    static std::optional<platform::Bytes> encryptStringToData(const std::optional<std::string>& text);
    // The deciphered bytes as UTF-8 text; nothing for missing data, for bytes
    // that are not UTF-8, or when no store password is set. Raises
    // TVXCipherException for data that does not decipher under the password
    // ("DecryptionException.") or is not whole blocks
    // ("InputAlignmentException").
    static std::optional<std::string> decryptDataToString(const std::optional<platform::Bytes>& data);

    // The ciphertext as standard Base64 in one line; nothing for an empty
    // text or when no store password is set.
    static std::optional<std::string> encryptString(const std::optional<std::string>& text);
    // Base64 text decoded, deciphered and read as UTF-8 (as
    // decryptDataToString, which it raises like).
    static std::optional<std::string> decryptString(const std::optional<std::string>& base64);
};

}  // namespace trovix
