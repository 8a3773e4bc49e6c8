// The Orrin 1.0 reader model (Bluetooth); display name "Orrin 1.0".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXOrrin.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXOrrinOne : public TVXOrrin {
public:
    std::string name() const override { return "Orrin 1.0"; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
