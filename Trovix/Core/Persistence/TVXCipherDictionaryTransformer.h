// The store's transformer for the reader's card-data record
// (`encryptedSwipe`), which holds the card number: the record is kept as an
// encrypted archive (TVXEncryptedArchive) under the store password, like the
// whole transaction, never as a plain dictionary. The record's "className"
// is "Dictionary", the only class this transformer reads back; the inner
// archive holds the dictionary of plain values itself.
//
// Static members only; any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class TVXCipherDictionaryTransformer {
public:
    static constexpr const char* kClassName = "Dictionary";

    static bool allowsReverseTransformation() { return true; }

    // The encrypted archive of the record; nothing (with `error` set) without
    // a store password, for a record holding objects, or when the cipher
    // fails.
    static std::optional<platform::Bytes> transformedValue(const platform::Dictionary& record,
                                                           std::string* error = nullptr);
    // The record; nothing (with `error` set) for data that is not such an
    // archive or does not decipher under the store password.
    static std::optional<platform::Dictionary> reverseTransformedValue(const platform::Bytes& data,
                                                                       std::string* error = nullptr);
};

}  // namespace trovix
