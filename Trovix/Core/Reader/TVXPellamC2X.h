// The Pellam C2X reader model (audio jack, contactless too); display name
// "Pellam C2X".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXPellam.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXPellamC2X : public TVXPellam {
public:
    std::string name() const override { return "Pellam C2X"; }
    TVXCardReaderInterface defaultCardInterface() const override { return TVXCardReaderInterface::SwipeOrInsertOrTap; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
