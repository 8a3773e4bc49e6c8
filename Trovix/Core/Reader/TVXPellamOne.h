// The Pellam 1.0 reader model (audio jack); display name "Pellam 1.0".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXPellam.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXPellamOne : public TVXPellam {
public:
    std::string name() const override { return "Pellam 1.0"; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
