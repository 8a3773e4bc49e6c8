#include "Trovix/Core/Utilities/TVXCreditCardUtility.h"

#include <cctype>
#include <string_view>

namespace trovix {

namespace {

// The integer value of the first `count` characters, read as the text-to-
// integer conversion reads them: leading blanks skipped, an optional sign,
// then digits up to the first character that is not one; 0 when none.
long prefixValue(std::string_view text, std::size_t count) {
    text = text.substr(0, count);
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool within(long v, long low, long high) { return v >= low && v <= high; }

}  // namespace

std::string TVXCreditCardUtility::getCardTypeFromBin(const std::optional<std::string>& cardNumber) {
    if (!cardNumber) return "CREDIT CARD";
    const std::string_view text = *cardNumber;
    const long p2 = prefixValue(text, 2);
    const long p3 = prefixValue(text, 3);
    const long p4 = prefixValue(text, 4);
    const long p5 = prefixValue(text, 5);
    const long p6 = prefixValue(text, 6);

    if (startsWith(text, "4")) return "VISA";
    if (startsWith(text, "34") || startsWith(text, "37")) return "AMEX";
    if (startsWith(text, "5")) return "MASTERCARD";
    // The ranges elsewhere known as JCB are reported as Mastercard.
    if (p6 == 100383 || p6 == 201282 || within(p4, 3088, 3094) || within(p4, 3096, 3102) ||
        within(p4, 3112, 3120) || within(p4, 3158, 3159) || within(p4, 3337, 3349) || within(p4, 3528, 3589))
        return "MASTERCARD";
    if (p6 == 603522 || within(p6, 604201, 604400)) return "TARJETA_CABAL";
    if (p6 == 603493) return "TARJETA_MAS";
    // Diners prefixes and the Discover ranges share one result.
    if (p5 == 60110 || p2 == 30 || p2 == 36 || p2 == 38 || within(p6, 601186, 601199) || within(p5, 60112, 60114) ||
        p6 == 601174 || within(p6, 601177, 601179) || p2 == 65 || within(p3, 644, 649))
        return "DINERS";
    if (p6 == 627180 || p6 == 600001) return "TARJETA_CMR_FALABELLA";
    return "CREDIT CARD";
}

}  // namespace trovix
