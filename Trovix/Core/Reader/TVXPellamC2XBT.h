// The Pellam C2X BT reader model (Bluetooth, contactless too); display name
// "Pellam C2X BT".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXPellamC2X.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXPellamC2XBT : public TVXPellamC2X {
public:
    std::string name() const override { return "Pellam C2X BT"; }
    std::int64_t defaultConnectionMethod() const override { return kConnectionMethodBluetooth; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
