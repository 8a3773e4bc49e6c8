// The Tuskin swipe reader (product codes "SEM3A" and "SEM3B"): a card reader
// outside the DEROV family, display name "Tuskin", swipe only. It has no
// device-information initialiser: the reader models table fills a new one
// from the device information by key, the same filling step DEROV readers use.
//
// Owned like its base record (the card-reader controller and the card
// transactions that keep it); main thread.
#pragma once

#include "Trovix/Core/Reader/TrovixCardReader.h"

#include <cstdint>
#include <string>

namespace trovix {

class TVXTuskin : public TrovixCardReader {
public:
    std::string name() const override { return "Tuskin"; }
    TVXCardReaderInterface defaultCardInterface() const override { return TVXCardReaderInterface::Swipe; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
