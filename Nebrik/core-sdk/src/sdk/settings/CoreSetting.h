// Base of the terminal's settings entries (tax, tip, EMV tag, EMV application,
// certification authority key); declares no property of its own, so that a
// settings update can carry its entries as one list.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreSetting : public CorePropertyObject {
public:
    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
