/*
 * Stores a class's description and looks up its own properties by exact name; superclasses are not
 * searched, and the result points into this object, or is null if nothing matches.
 */
#include "Platform/ClassDescription.h"

namespace platform {

ClassDescription::ClassDescription(std::string name, std::string library, const ClassDescription* superclass,
                                   std::vector<Property> properties)
    : name_(std::move(name)),
      library_(std::move(library)),
      superclass_(superclass),
      properties_(std::move(properties)) {}

const ClassDescription::Property* ClassDescription::property(const std::string& name) const {
    for (const auto& p : properties_) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

}  // namespace platform
