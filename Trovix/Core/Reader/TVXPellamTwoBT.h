// The Pellam 2.0 BT reader model (Bluetooth); display name "Pellam 2.0 BT".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXPellamTwo.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXPellamTwoBT : public TVXPellamTwo {
public:
    std::string name() const override { return "Pellam 2.0 BT"; }
    std::int64_t defaultConnectionMethod() const override { return kConnectionMethodBluetooth; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
