/*
 * Translates card entry modes between number and wire text by searching one constant table from
 * the top.
 */
#include "Nebrik/rest-connector-gd/src/model/CoreCardEntryMode.h"

#include <iterator>

namespace trovix {

namespace {

// The numbers must equal those of CoreCardEntryMode, whose values are cast and looked up here.
// Because of the gaps a number is no index: 79 sits at position 9.
constexpr CoreCardEntryModeTable::Row kRows[] = {
    {-1, "UNKNOWN"},       {0, "UNSPECIFIED"},     {1, "KEYED"},           {2, "SWIPED"},
    {3, "BARCODE"},        {4, "OCR"},             {5, "ICC"},             {6, "TRACK_ONE"},
    {7, "CONTACTLESS_ICC"}, {79, "KEYED_FALLBACK"}, {80, "SWIPED_FALLBACK"}, {81, "E_COMMERCE"},
    {82, "CONTACTLESS_MOTO"}, {90, "TRACK_ANY"},    {91, "CONTACTLESS_MSR"}, {95, "ICC_NO_CVV"},
    {96, "STORED"},
};

}  // namespace

const CoreCardEntryModeTable::Row* CoreCardEntryModeTable::rows(std::size_t& count) {
    count = std::size(kRows);
    return kRows;
}

std::optional<std::string> CoreCardEntryModeTable::textForMode(std::int32_t mode) {
    for (const Row& row : kRows) {
        if (row.number == mode) return std::string(row.wireText);
    }
    return std::nullopt;
}

// An unknown text does not survive a round trip: it reads as 0, which writes back as
// "UNSPECIFIED".
std::int32_t CoreCardEntryModeTable::modeForText(const std::optional<std::string>& text) {
    if (!text) return 0;
    for (const Row& row : kRows) {
        if (*text == row.wireText) return row.number;
    }
    return 0;
}

}  // namespace trovix
