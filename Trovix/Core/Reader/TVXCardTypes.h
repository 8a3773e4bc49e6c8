// TVXCardType: a number for each card brand name, the names a transaction's
// `cardType` text carries. TVXCardTypes holds its name table and the two
// look-ups; names are compared exactly ("NCB DEBIT" and "JETS DEBIT" hold a
// blank). Class operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXCardType : std::uint64_t {
    MASTERCARD = 0,
    VISA = 1,
    DINERS = 2,
    DISCOVER = 3,
    JCB = 4,
    LASER = 5,
    MAESTRO = 6,
    SOLO = 7,
    SWITCH = 8,
    LINX = 9,
    NCB_DEBIT = 10,
    JETS_DEBIT = 11,
    AMEX = 12,
    NARANJA = 13,
    CABAL = 14,
    MAS = 15,
};

class TVXCardTypes : public TVXNameTableLookups<TVXCardTypes, TVXCardType> {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& cardTypes();

private:
    friend TVXNameTableLookups<TVXCardTypes, TVXCardType>;
    static const TVXNameTable<TVXCardType>& names();
};

}  // namespace trovix
