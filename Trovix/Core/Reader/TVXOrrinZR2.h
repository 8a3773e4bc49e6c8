// The Orrin ZR2 reader model; display name "Orrin ZR2".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXOrrin.h"

#include <string>

namespace trovix {

class TVXOrrinZR2 : public TVXOrrin {
public:
    std::string name() const override { return "Orrin ZR2"; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
