/*
 * Answers questions about a class from its own property list and the chain of superclass pointers.
 * Those pointers are borrowed, so a superclass description must outlive the ones built on it.
 * Property pointers handed out point into the descriptions' own vectors, which do not change after
 * construction.
 */
#include "Platform/Records/ClassDescription.h"

#include <stdexcept>
#include <unordered_map>

namespace platform {

std::string ClassDescription::Property::declaredClassName() const {
    return declaredClass ? declaredClass().name() : type.className;
}

ClassDescription::ClassDescription(std::string name, std::string library, const ClassDescription* superclass,
                                   std::vector<Property> properties, Factory factory)
    : name_(std::move(name)),
      library_(std::move(library)),
      superclass_(superclass),
      properties_(std::move(properties)),
      factory_(std::move(factory)) {
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        // Compares each property with those before it in the same class; a name that a superclass
        // also declares is allowed and overrides it.
        for (std::size_t j = 0; j < i; ++j) {
            if (properties_[i].name == properties_[j].name)
                throw std::logic_error("property '" + properties_[i].name + "' declared twice in " + name_);
        }
    }
}

const ClassDescription::Property* ClassDescription::property(const std::string& name) const {
    for (const auto& p : properties_) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

const ClassDescription::Property* ClassDescription::lookUpProperty(std::string_view name) const {
    // Starts at the class itself, so its own entry hides an ancestor's entry of the same name.
    for (const ClassDescription* c = this; c; c = c->superclass_) {
        for (const auto& p : c->properties_) {
            if (p.name == name) return &p;
        }
    }
    return nullptr;
}

std::vector<const ClassDescription::Property*> ClassDescription::allProperties() const {
    std::vector<const ClassDescription*> chain;
    for (const ClassDescription* c = this; c; c = c->superclass_) chain.push_back(c);

    std::vector<const Property*> result;
    std::unordered_map<std::string, std::size_t> position;
    // Walks the chain backwards, from the root down. If the root declares a and b and the subclass
    // b and c, the result is a, the subclass's b, then c.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const Property& p : (*it)->properties_) {
            auto found = position.find(p.name);
            if (found != position.end()) {
                result[found->second] = &p;
            } else {
                position.emplace(p.name, result.size());
                result.push_back(&p);
            }
        }
    }
    return result;
}

bool ClassDescription::isKindOf(const ClassDescription& other) const {
    for (const ClassDescription* c = this; c; c = c->superclass_)
        if (c == &other) return true;
    return false;
}

}  // namespace platform
