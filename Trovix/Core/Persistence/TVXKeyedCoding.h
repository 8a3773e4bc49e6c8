// The closed set of SDK classes the local store can write into, and rebuild
// from, an encrypted archive: the keyed coder for every class that can be
// part of a stored transaction, and the table of classes that are archived
// as a whole (the transaction family), each with the archive password it
// supplies.
//
// Only the classes listed here are ever made from an archive; a class name
// that is not listed gives nothing. Every SDK class that a transaction can
// hold (in a property, a list or a record) must be listed, or a transaction
// holding one cannot be stored; an edition that derives its own transaction
// classes adds them to the archived table.
//
// Classes with a property table are coded by it (all codable properties of
// the class and its ancestors, by name). The transaction family leaves out
// `approved`, which is no stored state (it is computed from the gateway
// response, and a base response cannot compute it), and `CVV2`, the card
// verification value, which must not be stored after authorisation. The amount, the signature, its touch steps and its path are
// coded by hand under their property names.
//
// Built once on first use; read-only afterwards; any thread.
#pragma once

#include "Platform/Storage/KeyedCoder.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace trovix {

class TVXKeyedCoding {
public:
    struct ArchivedClass {
        std::string className;
        // The password the class's archives are enciphered with; nothing
        // when it is not set.
        std::function<std::optional<std::string>()> archivePassword;
    };

    static const platform::KeyedCoder& coder();

    // The transaction family's properties that are never coded or stored.
    static const std::set<std::string>& transactionPropertiesNotCoded();

    // The archived class of that name; nullptr for any other name.
    static const ArchivedClass* archivedClassNamed(const std::string& className);
    // The archived class the object is an instance of (exactly); nullptr
    // when it is of no archived class.
    static const ArchivedClass* archivedClassOf(const platform::Object& object);
};

}  // namespace trovix
