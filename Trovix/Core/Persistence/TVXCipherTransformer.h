// The store's transformer for the whole transaction: forward writes the
// encrypted archive (TVXEncryptedArchive) of the object's keyed coding
// (TVXKeyedCoding), reverse rebuilds the object from one. Both directions
// work on data.
//
// Writing asks the object's archived class (TVXKeyedCoding) for its archive
// password: an object whose own class is outside that table (a subclass of
// an archived class included), or a missing password, writes nothing. The
// inner archive is the object's CodedObject tree in a platform::KeyedArchive;
// the record's "className" is its class.
//
// Reading gives nothing, never an exception, for data that is not an archive
// record, a "className" outside the archived table, an unsupported version
// (also written to the SDK log at error level), a
// record that does not decipher under the password (another password, damaged
// data) or an inner archive whose root is not an object of that same class.
//
// Static members only; any thread (each object coded is used by one thread
// at a time, as its class says).
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class TVXCipherTransformer {
public:
    static bool allowsReverseTransformation() { return true; }

    static std::optional<platform::Bytes> transformedValue(const platform::Object& object,
                                                           std::string* error = nullptr);
    static platform::ObjectRef reverseTransformedValue(const platform::Bytes& data, std::string* error = nullptr);
};

}  // namespace trovix
