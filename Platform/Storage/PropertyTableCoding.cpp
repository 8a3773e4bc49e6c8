/*
 * Builds a ClassCoding whose functions are driven by a class's property table. Writing reads each
 * coded property through its getter and encodes the value through the coder; reading makes an
 * empty instance and sets the decoded values on it. The functions keep a bare pointer to the class
 * description, which must outlive every coder that holds the coding.
 */
#include "Platform/Storage/PropertyTableCoding.h"

#include "Platform/Records/DescribedObject.h"

namespace platform {

namespace {

// Writing and reading both use this test, so an archive entry for a property that is excluded now
// is ignored when read.
bool isCoded(const ClassDescription::Property& p, const std::set<std::string>& excluded) {
    return p.type.isCodable() && !p.isReadOnly() && p.get && excluded.count(p.name) == 0;
}

}  // namespace

KeyedCoder::ClassCoding PropertyTableCoding::coding(const ClassDescription& describedClass, std::type_index type,
                                                    Options options) {
    const ClassDescription* cls = &describedClass;
    // Shared, so that the encode and decode functions, and any copies of them, use one set of
    // options.
    auto opts = std::make_shared<const Options>(std::move(options));

    KeyedCoder::ClassCoding coding;
    coding.className = cls->name();
    coding.type = type;
    coding.isInstance = [cls](const Object& object) {
        auto described = dynamic_cast<const DescribedObject*>(&object);
        // Compares the address of the description, not its name, so an object has to return this
        // very description to be accepted.
        return described && &described->classDescription() == cls;
    };
    coding.encode = [cls, opts](const Object& object, const KeyedCoder& coder,
                                std::string* error) -> std::optional<Dictionary> {
        // The cast is unchecked and relies on the coder having chosen this coding through
        // isInstance.
        const auto& described = static_cast<const DescribedObject&>(object);
        Dictionary out;
        for (const ClassDescription::Property* p : cls->allProperties()) {
            if (!isCoded(*p, opts->excludedProperties)) continue;
            Value value = p->get(described);
            // Null values leave no entry, and reading leaves a property without an entry as the
            // factory made it.
            if (value.isNull()) continue;
            auto coded = coder.encode(value, error);
            if (!coded) {
                // Each level puts its own property in front, so a nested failure reads as a path,
                // such as A.list: B.item: no coding for class C.
                if (error) *error = cls->name() + "." + p->name + ": " + *error;
                return std::nullopt;
            }
            out.set(p->name, std::move(*coded));
        }
        return out;
    };
    coding.decode = [cls, opts](const Dictionary& properties, const KeyedCoder& coder,
                                std::string* error) -> ObjectRef {
        std::shared_ptr<DescribedObject> object = cls->makeInstance();
        if (!object) {
            if (error) *error = cls->name() + " cannot be made from an archive";
            return nullptr;
        }
        for (const ClassDescription::Property* p : cls->allProperties()) {
            if (!isCoded(*p, opts->excludedProperties)) continue;
            // The loop follows the class's properties, not the dictionary's keys, so names the
            // class does not have are passed over without an error.
            const Value* coded = properties.get(p->name);
            if (!coded) continue;
            auto value = coder.decode(*coded, error);
            if (!value) {
                if (error) *error = cls->name() + "." + p->name + ": " + *error;
                return nullptr;
            }
            auto restoring = opts->restoringSetters.find(p->name);
            if (restoring != opts->restoringSetters.end()) {
                restoring->second(*object, *value);
            } else {
                p->set(*object, *value);
            }
        }
        return object;
    };
    return coding;
}

}  // namespace platform
