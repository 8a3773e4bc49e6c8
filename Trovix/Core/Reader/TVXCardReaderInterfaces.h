// TVXCardReaderInterface: the ways of presenting a card a reader accepts for
// a transaction (Swipe the magnetic stripe, Insert the chip, Tap
// contactless). A reader record's selected card interface, sent to the
// reader unchanged as its check-card mode: both share this numbering.
// TVXCardReaderInterfaces holds its name table and the two look-ups. Class
// operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXCardReaderInterface : std::uint64_t {
    Swipe = 0,
    Insert = 1,
    Tap = 2,
    SwipeOrInsert = 3,
    SwipeOrTap = 4,
    SwipeOrInsertOrTap = 5,
    InsertOrTap = 6,
    ManualPanEntry = 7,
    QRCode = 8,
};

class TVXCardReaderInterfaces : public TVXNameTableLookups<TVXCardReaderInterfaces, TVXCardReaderInterface> {
public:
    // Name ("TVXCardReaderInterfaceSwipe" ...) to number; built on first use.
    static const std::map<std::string, std::uint64_t>& cardInterfaces();

private:
    friend TVXNameTableLookups<TVXCardReaderInterfaces, TVXCardReaderInterface>;
    static const TVXNameTable<TVXCardReaderInterface>& names();
};

}  // namespace trovix
