// One object as the keyed coder writes it into a keyed archive: the name of
// its class and its coded properties by name. The archive knows no classes of
// its own; turning a coded object back into a live one (and refusing class
// names it does not know) is the coder's job, not the archive's.
//
// A plain value object, shared by reference inside a Value tree. Not locked:
// owned by whoever builds or reads the tree.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {

class CodedObject : public Object {
public:
    CodedObject() = default;
    CodedObject(std::string className, Dictionary properties)
        : className_(std::move(className)), properties_(std::move(properties)) {}

    static std::shared_ptr<CodedObject> make(std::string className, Dictionary properties) {
        return std::make_shared<CodedObject>(std::move(className), std::move(properties));
    }

    const std::string& className() const { return className_; }
    void setClassName(std::string name) { className_ = std::move(name); }
    const Dictionary& properties() const { return properties_; }
    Dictionary& properties() { return properties_; }
    void setProperties(Dictionary properties) { properties_ = std::move(properties); }

    // Same class name and equal properties (nested coded objects compared by
    // content too, not by reference).
    bool sameContentAs(const CodedObject& other) const;
    static bool sameContent(const Value& a, const Value& b);

private:
    std::string className_;
    Dictionary properties_;
};

}  // namespace platform
