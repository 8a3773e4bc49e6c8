/*
 * Converts a whole object to an encrypted archive and back through three layers: the coder makes a
 * coded object, the keyed archive makes bytes of it, and the encrypted archive seals those with
 * the class name beside them. Reading undoes the layers in reverse, but first uses that name to
 * find the archived class, which supplies the password.
 */
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"

#include "Platform/Storage/CodedObject.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Platform/Storage/KeyedCoder.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Persistence/TVXEncryptedArchive.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"

namespace trovix {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::optional<platform::Bytes> TVXCipherTransformer::transformedValue(const platform::Object& object,
                                                                     std::string* error) {
    // The table entry found here decides whether the object may be written, which password seals
    // it and which class name goes into the record.
    const auto archived = TVXKeyedCoding::archivedClassOf(object);
    if (!archived) {
        setError(error, "objects of class " + platform::KeyedCoder::typeName(object) +
                            " do not supply an archive password");
        return std::nullopt;
    }
    auto password = archived->archivePassword();
    if (!password) {
        setError(error, archived->className + " has no archive password: no store password is set");
        return std::nullopt;
    }
    // The coder and the archiver report into `why` so that the class name can be put before their
    // text; seal() writes to the caller's error directly.
    std::string why;
    auto coded = TVXKeyedCoding::coder().encodeObject(object, &why);
    if (!coded) {
        setError(error, "cannot code " + archived->className + ": " + why);
        return std::nullopt;
    }
    auto inner = platform::KeyedArchive::archivedData(platform::Value(coded), &why);
    if (!inner) {
        setError(error, "cannot archive " + archived->className + ": " + why);
        return std::nullopt;
    }
    return TVXEncryptedArchive::seal(*inner, archived->className, *password, error);
}

platform::ObjectRef TVXCipherTransformer::reverseTransformedValue(const platform::Bytes& data, std::string* error) {
    auto record = TVXEncryptedArchive::readRecord(data, error);
    if (!record) return nullptr;
    const auto archived = TVXKeyedCoding::archivedClassNamed(record->className);
    if (!archived) {
        setError(error, "archive of a class that is not restored: " + record->className);
        return nullptr;
    }
    // Tested before the password and open(), so an unsupported format is reported as such and not
    // as a failed deciphering.
    if (!TVXEncryptedArchive::isSupportedVersion(record->version)) {
        const std::string text = "unsupported archive version " + std::to_string(record->version);
        platform::logError(text, platform::LogSource::method("TVXCipherTransformer", "reverseTransformedValue:"));
        setError(error, text);
        return nullptr;
    }
    auto password = archived->archivePassword();
    if (!password) {
        setError(error, archived->className + " has no archive password: no store password is set");
        return nullptr;
    }
    auto inner = TVXEncryptedArchive::open(*record, *password, error);
    if (!inner) return nullptr;
    auto root = platform::KeyedArchive::unarchive(*inner, error);
    if (!root) return nullptr;
    auto coded = root->objectAs<platform::CodedObject>();
    // The name in the record was read before deciphering; comparing it with the name inside keeps
    // an archive labelled as one class but holding another from being decoded. A root that is no
    // coded object ends here too.
    if (!coded || coded->className() != archived->className) {
        setError(error, "archive does not hold a " + archived->className);
        return nullptr;
    }
    return TVXKeyedCoding::coder().decodeObject(*coded, error);
}

}  // namespace trovix
