/*
 * Seals an inner archive into an encrypted record and opens it again. seal() draws a new IV and
 * salt, derives a key, enciphers, and archives the record with what open() will need besides the
 * password. Reading takes two steps: readRecord() checks the layout without a password, so a
 * caller can look at the class name before open() derives the key and deciphers. Both directions
 * take their key from archiveKey(), so changing its rule for an existing version would make
 * records already stored unreadable.
 */
#include "Trovix/Core/Persistence/TVXEncryptedArchive.h"

#include "Platform/Crypto/Cipher.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Crypto/KeyDerivation.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Platform/Crypto/RandomSource.h"
#include "Platform/Records/Value.h"

#include <cmath>
#include <exception>

namespace trovix {

namespace {

constexpr std::size_t kIVLength = 16;
constexpr std::size_t kSaltLength = 8;
constexpr std::size_t kKeyLength = 16;

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

platform::Bytes utf8(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

// The key rule of records older than version 2.
platform::Bytes legacyKey(const std::string& password, const platform::Bytes& salt) {
    // A 5-byte password and an 8-byte salt give 13 bytes, which three zero bytes extend to 16.
    // Longer input is not cut: the first round digests all of it, and from then on the buffer is
    // the 16-byte MD5 digest, which is also the key length.
    platform::Bytes buffer = utf8(password);
    buffer.insert(buffer.end(), salt.begin(), salt.end());
    if (buffer.size() < kKeyLength) buffer.resize(kKeyLength, 0);
    for (unsigned i = 0; i < TVXEncryptedArchive::kKeyIterations; ++i) {
        platform::Bytes digest = platform::Digest::md5(buffer);
        buffer.assign(digest.begin(), digest.end());
    }
    return buffer;
}

}  // namespace

bool TVXEncryptedArchive::isSupportedVersion(float version) {
    // Only the whole part counts, so 2.9 is accepted and 3.0 is not.
    return !std::isnan(version) && std::trunc(version) <= 2.0f;
}

platform::Bytes TVXEncryptedArchive::archiveKey(const std::string& password, const platform::Bytes& salt,
                                                float version) {
    // Version 0 is what readRecord() gives a record that has no version, so such a record gets the
    // PBKDF2 key too. Version 1.0 falls through to the older rule.
    if (version >= 2.0f || version == 0.0f) {
        return platform::KeyDerivation::pbkdf2HmacSha1(utf8(password), salt, kKeyIterations, kKeyLength);
    }
    return legacyKey(password, salt);
}

std::optional<platform::Bytes> TVXEncryptedArchive::seal(const platform::Bytes& innerArchive,
                                                         const std::string& className, const std::string& password,
                                                         std::string* error) {
    platform::Bytes iv;
    platform::Bytes salt;
    // A failing random source throws; that is turned here into an error text and an empty result,
    // like the other failures of this method.
    try {
        iv = platform::RandomSource::randomBytes(kIVLength);
        salt = platform::RandomSource::randomBytes(kSaltLength);
    } catch (const std::exception& e) {
        setError(error, std::string("no random bytes for the archive: ") + e.what());
        return std::nullopt;
    }
    platform::Bytes key = archiveKey(password, salt, kVersion);
    if (key.size() != kKeyLength) {
        setError(error, "archive key derivation failed");
        return std::nullopt;
    }
    auto cypher = platform::Cipher::encrypt(platform::CipherAlgorithm::AES, platform::CipherMode::CBC,
                                            platform::CipherPadding::PKCS7, key, iv, innerArchive);
    if (!cypher) {
        setError(error, "archive could not be enciphered");
        return std::nullopt;
    }
    // The IV and the salt stand beside the ciphertext because open() needs both: the salt to
    // derive the same key again, the IV to start the decipherment.
    platform::Dictionary record{
        {"iv", iv},
        {"salt", salt},
        {"cypher", std::move(*cypher)},
        {"className", className},
        {"version", static_cast<double>(kVersion)},
    };
    return platform::KeyedArchive::archivedData(platform::Value(std::move(record)), error);
}

std::optional<TVXEncryptedArchive::Record> TVXEncryptedArchive::readRecord(const platform::Bytes& data,
                                                                          std::string* error) {
    auto root = platform::KeyedArchive::unarchive(data, error);
    if (!root) return std::nullopt;
    const platform::Dictionary* d = root->ifDictionary();
    if (!d) {
        setError(error, "archive holds no record");
        return std::nullopt;
    }
    auto iv = d->bytes("iv");
    auto salt = d->bytes("salt");
    auto cypher = d->bytes("cypher");
    auto className = d->text("className");
    auto version = d->number("version");
    // A missing version is let through, and only one of the wrong kind is refused. The other four
    // keys must be present.
    if (!iv || !salt || !cypher || !className || version.isWrongType()) {
        setError(error, "archive record lacks a key or has one of the wrong kind");
        return std::nullopt;
    }
    // CBC takes an IV of one AES block, 16 bytes. The length is checked here because open() hands
    // the IV to the cipher as it is.
    if (iv.value().size() != kIVLength) {
        setError(error, "archive record's IV is not 16 bytes");
        return std::nullopt;
    }
    Record record;
    record.iv = iv.value();
    record.salt = salt.value();
    record.cypher = cypher.value();
    record.className = className.value();
    // A record without a version is read as version 0.
    record.version = static_cast<float>(version.valueOr(0.0));
    return record;
}

std::optional<platform::Bytes> TVXEncryptedArchive::open(const Record& record, const std::string& password,
                                                         std::string* error) {
    if (!isSupportedVersion(record.version)) {
        setError(error, "unsupported archive version " + std::to_string(record.version));
        return std::nullopt;
    }
    platform::Bytes key = archiveKey(password, record.salt, record.version);
    auto plain = platform::Cipher::decrypt(platform::CipherAlgorithm::AES, platform::CipherMode::CBC,
                                           platform::CipherPadding::PKCS7, key, record.iv, record.cypher);
    if (!plain) {
        setError(error, "archive does not decipher under the store password");
        return std::nullopt;
    }
    return plain;
}

}  // namespace trovix
