// The SDK's table of classes the local store can write into, and rebuild
// from, an encrypted archive: the keyed coder for every class that can be
// part of a stored transaction, and the table of classes that are archived
// as a whole (the transaction family), each with the archive password it
// supplies.
//
// The table starts with the core's own classes (the transaction family, line
// items, the gateway and terminal responses, messages and errors, amounts and
// signatures) and is open for additions, never for removals: every layer
// above the core (the reader models, the gateway SDK, the gateway edition),
// an edition or the reader bridge adds its classes once, through the
// registration operations, from any of the kit's libraries, before or after
// the store opens, from any thread:
//
//   // transaction classes: archived as a whole, under the store password
//   TVXKeyedCoding::registerArchivedClass<TVXGandrelTransaction>();
//   // nested classes: responses, terminal responses, reader models
//   TVXKeyedCoding::registerCoding<TVXGandrelGatewayResponse>();
//
// The SDK's own layers register theirs through one function each
// (registerReaderModelClasses, registerGatewaySdkClasses,
// registerGandrelClasses), which the SDK's start calls before any store
// opens (Trovix::registerStoredClasses). Another library does this once from
// its own entry point (a function-local static reached from its terminal's
// constructor or its master object, for example), so that its classes are
// registered before its first transaction is persisted or listed; rows of a
// class not registered in the process read back as nothing, with a log line.
//
// A registered class is coded by its property table (all codable properties
// of the class and its ancestors, by name); a class must describe itself
// (its own static `describedClass()` and `classDescription()` override). A
// name registered again for the same class and description is accepted and
// changes nothing; a name (or a C++ class) registered again with another
// description is refused. Only registered classes are ever made from an
// archive; a class name read from a file is never resolved beyond them.
//
// Coding follows an object's own class: an object whose dynamic class has no
// coding of its own (a subclass left unregistered) cannot be written, never
// written as its base class. The transaction family leaves out `approved`,
// which is no stored state (it is computed from the gateway response), and
// `CVV2`, the card verification value, which must not be stored after
// authorisation; its card-data record and card numbers are restored as they
// were stored, without replaying the record over the other fields or
// filling the brand again. The amount, the signature, its touch steps and
// its path are coded by hand under their property names.
//
// Objects shared in a transaction (a fixed line item's amount is its rate)
// stay shared in the archive, so a restored transaction shares them too.
//
// Any thread: registrations and look-ups are guarded.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace platform {
class KeyedCoder;
}  // namespace platform

namespace trovix {

class TVXTransaction;

class TVXKeyedCoding {
public:
    // The password a class's archives are enciphered with; nothing when it
    // is not set.
    using PasswordSource = std::function<std::optional<std::string>()>;

    struct ArchivedClass {
        std::string className;
        PasswordSource archivePassword;
    };

    static const platform::KeyedCoder& coder();

    // The transaction family's properties that are never coded or stored.
    static const std::set<std::string>& transactionPropertiesNotCoded();

    // Adds a transaction class (TVXTransaction or a subclass) that is
    // archived as a whole; its archives are enciphered under the store
    // password (TVXUtilities::storePassword). False, with `error` set and
    // logged, when the name or the class is registered with another
    // description.
    template <class T>
    static bool registerArchivedClass(std::string* error = nullptr) {
        static_assert(std::is_base_of_v<TVXTransaction, T>, "archived classes are transaction classes");
        return registerArchivedClass(T::describedClass(), std::type_index(typeid(T)), error);
    }

    // Adds a class that a transaction holds (a response, a terminal response,
    // a reader model, a line item), coded by its property table; the
    // properties named in `excludedProperties` are not coded. False, with
    // `error` set and logged, as above.
    template <class T>
    static bool registerCoding(std::set<std::string> excludedProperties = {}, std::string* error = nullptr) {
        return registerCoding(T::describedClass(), std::type_index(typeid(T)), std::move(excludedProperties), error);
    }

    // The archived class of that name; nothing for any other name.
    static std::optional<ArchivedClass> archivedClassNamed(const std::string& className);
    // The archived class the object is an instance of (exactly); nothing
    // when it is of no archived class.
    static std::optional<ArchivedClass> archivedClassOf(const platform::Object& object);
    static std::vector<std::string> archivedClassNames();
    // The descriptions of every class coded by its property table.
    static std::vector<const platform::ClassDescription*> describedClasses();

private:
    static bool registerArchivedClass(const platform::ClassDescription& description, std::type_index type,
                                      std::string* error);
    static bool registerCoding(const platform::ClassDescription& description, std::type_index type,
                               std::set<std::string> excludedProperties, std::string* error);
};

}  // namespace trovix
