// The encrypted archive record of the local store: a keyed archive
// (platform::KeyedArchive) of one dictionary with these keys
//
//   "iv"        bytes, 16, random for each archive
//   "salt"      bytes, 8, random for each archive
//   "cypher"    bytes: the inner keyed archive enciphered with AES-128 CBC,
//               PKCS#7 padding, IV "iv"
//   "className" text: the class of the archived value
//   "version"   number: 2.0 for every record this kit writes
//
// The cipher key is derived from the password's UTF-8 bytes and the salt:
// for a version of 2 or more, or 0, PBKDF2 with HMAC-SHA1, 1024 iterations,
// 16 bytes; for any other version below 2 the older rule (password bytes and
// salt, zero-extended to 16 bytes when shorter, then 1024 times: the first 16
// bytes replaced by the MD5 digest of the whole buffer and the buffer cut to
// 16 bytes). A record whose version's whole part is above 2 is not read.
//
// What the inner archive holds, and which class names may be restored, is up
// to the transformer using the record (TVXCipherTransformer for
// transactions, TVXCipherDictionaryTransformer for card-data records).
// Stateless; any thread. Random bytes come from platform::RandomSource.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>
#include <string>

namespace trovix {

class TVXEncryptedArchive {
public:
    static constexpr float kVersion = 2.0f;
    static constexpr unsigned kKeyIterations = 1024;

    // One record as read from its archive.
    struct Record {
        platform::Bytes iv;
        platform::Bytes salt;
        platform::Bytes cypher;
        std::string className;
        float version = 0;
    };

    // The record of `innerArchive` under `password`, as archive bytes;
    // nothing (with `error` set) when random bytes, key derivation or the
    // cipher fail.
    static std::optional<platform::Bytes> seal(const platform::Bytes& innerArchive, const std::string& className,
                                               const std::string& password, std::string* error = nullptr);

    // The record in `data`; nothing when the data is not an archive of a
    // record (wrong layout, a key missing or of the wrong kind, an IV that is
    // not 16 bytes).
    static std::optional<Record> readRecord(const platform::Bytes& data, std::string* error = nullptr);

    // The inner archive of the record under `password`; nothing (with
    // `error` set) for an unsupported version or data that does not
    // decipher under the password.
    static std::optional<platform::Bytes> open(const Record& record, const std::string& password,
                                               std::string* error = nullptr);

    // The 16-byte cipher key for a record of that version.
    static platform::Bytes archiveKey(const std::string& password, const platform::Bytes& salt, float version);
    // True when a record of that version can be read.
    static bool isSupportedVersion(float version);
};

}  // namespace trovix
