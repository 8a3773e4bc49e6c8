// The record of a DEROV card reader, base of the DEROV reader models; its
// display name is "DEROV Reader".
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TrovixCardReader.h"

#include <string>

namespace trovix {

class TVXDEROVDevice : public TrovixCardReader {
public:
    std::string name() const override { return "DEROV Reader"; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
