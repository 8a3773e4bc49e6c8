// The Orrin ZR2 Plus reader model (Bluetooth, contactless too); display name
// "Orrin ZR2 Plus".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXOrrinZR2.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXOrrinZR2Plus : public TVXOrrinZR2 {
public:
    std::string name() const override { return "Orrin ZR2 Plus"; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
