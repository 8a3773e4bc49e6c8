/*
 * Turns a dictionary of plain values into an encrypted archive and back. Writing checks the
 * password and the content, makes a keyed archive and seals it; reading checks the class name,
 * deciphers, unarchives and checks the content again. A step that fails ends the call with no
 * result.
 */
#include "Trovix/Core/Persistence/TVXCipherDictionaryTransformer.h"

#include "Platform/Storage/KeyedArchive.h"
#include "Trovix/Core/Persistence/TVXEncryptedArchive.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

namespace trovix {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// True when the value holds no object reference anywhere.
bool isPlain(const platform::Value& v) {
    // One object at any depth fails the whole value: for {a: [1, {b: object}]} the calls go down
    // through dictionary, array and dictionary and return false at b.
    if (v.type() == platform::ValueType::Object) return false;
    if (auto a = v.ifArray()) {
        for (const auto& item : *a) {
            if (!isPlain(item)) return false;
        }
    }
    if (auto d = v.ifDictionary()) {
        for (const auto& entry : *d) {
            if (!isPlain(entry.second)) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<platform::Bytes> TVXCipherDictionaryTransformer::transformedValue(const platform::Dictionary& record,
                                                                               std::string* error) {
    auto password = TVXUtilities::storePassword();
    if (!password) {
        setError(error, "no store password is set");
        return std::nullopt;
    }
    platform::Value root(record);
    // Checked before archiving because the reverse direction refuses a record holding an object,
    // so such an archive could be written but not read back.
    if (!isPlain(root)) {
        setError(error, "card-data record holds an object");
        return std::nullopt;
    }
    auto inner = platform::KeyedArchive::archivedData(root, error);
    if (!inner) return std::nullopt;
    return TVXEncryptedArchive::seal(*inner, kClassName, *password, error);
}

std::optional<platform::Dictionary> TVXCipherDictionaryTransformer::reverseTransformedValue(
    const platform::Bytes& data, std::string* error) {
    auto password = TVXUtilities::storePassword();
    if (!password) {
        setError(error, "no store password is set");
        return std::nullopt;
    }
    auto record = TVXEncryptedArchive::readRecord(data, error);
    if (!record) return std::nullopt;
    // The name can be read before deciphering, so an archive of another class is turned away
    // without using the password.
    if (record->className != kClassName) {
        setError(error, "card-data archive names another class: " + record->className);
        return std::nullopt;
    }
    auto inner = TVXEncryptedArchive::open(*record, *password, error);
    if (!inner) return std::nullopt;
    auto root = platform::KeyedArchive::unarchive(*inner, error);
    if (!root) return std::nullopt;
    const platform::Dictionary* dictionary = root->ifDictionary();
    if (!dictionary || !isPlain(*root)) {
        setError(error, "card-data archive holds no plain record");
        return std::nullopt;
    }
    // Returned as a copy, since the pointer refers into `root`, which ends with this call.
    return *dictionary;
}

}  // namespace trovix
