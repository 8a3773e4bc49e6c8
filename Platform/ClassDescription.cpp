#include "Platform/ClassDescription.h"

#include <stdexcept>

namespace platform {

ClassDescription::ClassDescription(std::string className, const ClassDescription* superclass, ClassOrigin origin,
                                   std::vector<PropertyDescriptor> ownProperties, Factory factory)
    : className_(std::move(className)),
      superclass_(superclass),
      origin_(origin),
      own_(std::move(ownProperties)),
      factory_(std::move(factory)) {
    for (std::size_t i = 0; i < own_.size(); ++i) {
        if (!index_.emplace(own_[i].name, i).second)
            throw std::logic_error("property '" + own_[i].name + "' declared twice in " + className_);
    }
}

const PropertyDescriptor* ClassDescription::propertyNamed(std::string_view name) const {
    const std::string key(name);
    for (const ClassDescription* c = this; c; c = c->superclass_) {
        auto it = c->index_.find(key);
        if (it != c->index_.end()) return &c->own_[it->second];
    }
    return nullptr;
}

std::vector<const PropertyDescriptor*> ClassDescription::allProperties() const {
    std::vector<const ClassDescription*> chain;
    for (const ClassDescription* c = this; c; c = c->superclass_) chain.push_back(c);

    std::vector<const PropertyDescriptor*> result;
    std::unordered_map<std::string, std::size_t> position;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const PropertyDescriptor& p : (*it)->own_) {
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
