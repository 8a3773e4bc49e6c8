// The Orrin ZR2 reader model (Bluetooth, contactless too); display name
// "Orrin ZR2".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXOrrin.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXOrrinZR2 : public TVXOrrin {
public:
    std::string name() const override { return "Orrin ZR2"; }
    TVXCardReaderInterface defaultCardInterface() const override { return TVXCardReaderInterface::SwipeOrInsertOrTap; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
