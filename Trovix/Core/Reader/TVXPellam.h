// The Pellam family of DEROV readers (audio jack unless a model says
// otherwise); it keeps the display name "DEROV Reader" of its base, its models
// answer their own.
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TVXDEROVDevice.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXPellam : public TVXDEROVDevice {
public:
    std::int64_t defaultConnectionMethod() const override { return kConnectionMethodAudioJack; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
