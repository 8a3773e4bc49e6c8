/*
 * Keeps the store password in process memory and uses it to turn text into ciphertext and back.
 * Both data methods take a copy of the password through storePassword() and then call TVXCipher
 * without holding the lock; the string methods add a Base64 layer on top of them. A password must
 * be set before either direction gives a result.
 */
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "Platform/Records/Utf8.h"
#include "Trovix/Core/Categories/NSDataHelper.h"
#include "Trovix/Core/Categories/TVXCipher.h"

#include <mutex>

namespace trovix {

namespace {

// The mutex and the setting are function-local statics, so they exist at first use even if another
// static initialiser sets the password.
std::mutex& passwordMutex() {
    static std::mutex m;
    return m;
}

std::optional<std::string>& passwordSetting() {
    static std::optional<std::string> password;
    return password;
}

}  // namespace

void TVXUtilities::setStorePassword(const std::optional<std::string>& password) {
    std::lock_guard<std::mutex> lock(passwordMutex());
    if (password && !password->empty()) {
        passwordSetting() = *password;
    } else {
        passwordSetting().reset();
    }
}

std::optional<std::string> TVXUtilities::storePassword() {
    std::lock_guard<std::mutex> lock(passwordMutex());
    // The copy is made while the lock is held, so a later change cannot alter the password a
    // caller is working with.
    return passwordSetting();
}

std::optional<platform::Bytes> TVXUtilities::encryptStringToData(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    auto password = storePassword();
    if (!password) return std::nullopt;
    return TVXCipher::cipher(platform::Bytes(password->begin(), password->end()),
                             platform::Bytes(text->begin(), text->end()), std::nullopt, TVXCipher::kEncrypt, true);
}

std::optional<std::string> TVXUtilities::decryptDataToString(const std::optional<platform::Bytes>& data) {
    if (!data) return std::nullopt;
    auto password = storePassword();
    if (!password) return std::nullopt;
    auto plain = TVXCipher::cipher(platform::Bytes(password->begin(), password->end()), *data, std::nullopt,
                                   TVXCipher::kDecrypt, true);
    // The check runs on the deciphered bytes before they become a string; a cipher call that gives
    // no bytes leaves by the same exit.
    if (!plain || !platform::isValidUtf8(plain->data(), plain->size())) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

std::optional<std::string> TVXUtilities::encryptString(const std::optional<std::string>& text) {
    auto data = encryptStringToData(text);
    if (!data) return std::nullopt;
    return NSDataHelper::base64EncodingWithLineLength(*data, 0);
}

std::optional<std::string> TVXUtilities::decryptString(const std::optional<std::string>& base64) {
    if (!base64) return std::nullopt;
    return decryptDataToString(NSDataHelper::dataWithBase64EncodedString(*base64));
}

}  // namespace trovix
