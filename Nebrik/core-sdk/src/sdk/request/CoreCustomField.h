// A merchant-defined field of a stored card: its name and value.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreCustomField : public CorePropertyObject {
public:
    CORE_PROPERTY(Text, name, setName)
    CORE_PROPERTY(Text, value, setValue)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text name_{};
    Text value_{};
};

}  // namespace trovix
