/*
 * Names a card's brand by turning its leading characters into numbers of two to six digits and
 * running them through a fixed sequence of prefix and range tests. The first match wins, so the
 * order of the tests is part of the result.
 */
#include "Trovix/Core/Utilities/TVXCreditCardUtility.h"

#include "Trovix/Core/Categories/NSStringHelper.h"

namespace trovix {

namespace {

// Both ends are inclusive.
bool within(long v, long low, long high) { return v >= low && v <= high; }

}  // namespace

std::string TVXCreditCardUtility::getCardTypeFromBin(const std::optional<std::string>& cardNumber) {
    if (!cardNumber) return "CREDIT CARD";
    const std::string& text = *cardNumber;
    const long p2 = NSStringHelper::intValueToIndex(text, 2);
    const long p3 = NSStringHelper::intValueToIndex(text, 3);
    const long p4 = NSStringHelper::intValueToIndex(text, 4);
    const long p5 = NSStringHelper::intValueToIndex(text, 5);
    const long p6 = NSStringHelper::intValueToIndex(text, 6);
    auto startsWith = [&text](std::string_view prefix) { return NSStringHelper::startsWithSubstring(text, prefix); };

    // Keep the four-digit ranges ahead of the Diners test: 3088 to 3094 also begin with 30, so a
    // number starting 3090 gives MASTERCARD here but would give DINERS if the two were swapped.
    if (startsWith("4")) return "VISA";
    if (startsWith("34") || startsWith("37")) return "AMEX";
    if (startsWith("5")) return "MASTERCARD";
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
