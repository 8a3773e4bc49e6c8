// How a card was presented: a signed 32-bit number on the gateway SDK's
// side (a stored card's `cardEntryMode`, a sale's `transactionInputMethod`)
// and a text on the wire. One table of the seventeen modes serves both
// directions; the numbers are not contiguous (7 is followed by 79).
//
// A constant of the program; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trovix {

enum class CoreCardEntryMode : std::int32_t {
    UNKNOWN = -1,
    UNSPECIFIED = 0,
    KEYED = 1,
    SWIPED = 2,
    BARCODE = 3,
    OCR = 4,
    ICC = 5,
    TRACK_ONE = 6,
    CONTACTLESS_ICC = 7,
    KEYED_FALLBACK = 79,
    SWIPED_FALLBACK = 80,
    E_COMMERCE = 81,
    CONTACTLESS_MOTO = 82,
    TRACK_ANY = 90,
    CONTACTLESS_MSR = 91,
    ICC_NO_CVV = 95,
    STORED = 96,
};

class CoreCardEntryModeTable {
public:
    struct Row {
        std::int32_t number;
        const char* wireText;
    };

    // The seventeen rows, in the order of their numbers.
    static const Row* rows(std::size_t& count);
    // The wire text of a number; nothing for a number outside the table.
    static std::optional<std::string> textForMode(std::int32_t mode);
    static std::optional<std::string> textForMode(CoreCardEntryMode mode) {
        return textForMode(static_cast<std::int32_t>(mode));
    }
    // The number of a wire text (exact, case-sensitive); 0 for a text
    // outside the table and for no text.
    static std::int32_t modeForText(const std::optional<std::string>& text);
};

}  // namespace trovix
