/*
 * Builds the brand-name table behind names(), the source that cardTypes() reads its map from.
 */
#include "Trovix/Core/Reader/TVXCardTypes.h"

namespace trovix {

const TVXNameTable<TVXCardType>& TVXCardTypes::names() {
    using T = TVXCardType;
    // Keys are the brand text, not the enumerator spelling: NCB_DEBIT is keyed "NCB DEBIT", so
    // "NCB_DEBIT" with an underscore is not in the table.
    static const TVXNameTable<T> table{
        {"MASTERCARD", T::MASTERCARD}, {"VISA", T::VISA},
        {"DINERS", T::DINERS},         {"DISCOVER", T::DISCOVER},
        {"JCB", T::JCB},               {"LASER", T::LASER},
        {"MAESTRO", T::MAESTRO},       {"SOLO", T::SOLO},
        {"SWITCH", T::SWITCH},         {"LINX", T::LINX},
        {"NCB DEBIT", T::NCB_DEBIT},   {"JETS DEBIT", T::JETS_DEBIT},
        {"AMEX", T::AMEX},             {"NARANJA", T::NARANJA},
        {"CABAL", T::CABAL},           {"MAS", T::MAS},
    };
    return table;
}

const std::map<std::string, std::uint64_t>& TVXCardTypes::cardTypes() { return names().table(); }

}  // namespace trovix
