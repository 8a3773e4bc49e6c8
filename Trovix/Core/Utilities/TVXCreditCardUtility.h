// Card brand from the leading digits (bank identification number) of a card
// number or masked card number. Class operations only; any thread.
#pragma once

#include <optional>
#include <string>

namespace trovix {

class TVXCreditCardUtility {
public:
    // "VISA", "AMEX", "MASTERCARD", "TARJETA_CABAL", "TARJETA_MAS", "DINERS",
    // "TARJETA_CMR_FALABELLA", or "CREDIT CARD" for anything else (a missing
    // text, a fully masked number). Prefixes are read from the first two to
    // six characters; a text shorter than six characters is read as far as it
    // goes ("30" is DINERS).
    static std::string getCardTypeFromBin(const std::optional<std::string>& cardNumber);
};

}  // namespace trovix
