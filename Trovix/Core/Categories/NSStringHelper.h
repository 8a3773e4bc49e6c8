// Text helpers the whole SDK uses: search and comparison, an empty test, joins,
// hex and bit conversions and leading-integer reads. Texts are UTF-8; every
// position counts UTF-16 units, as positions in the SDK's texts always have
// (for ASCII texts a unit is a byte).
//
// Static members only; no state; any thread.
#pragma once

#include "Platform/Records/Value.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovix {

class NSStringHelper {
public:
    // The position searches answer when the text does not occur.
    static constexpr std::int64_t NSNotFound = std::numeric_limits<std::int64_t>::max();

    // The text with its first character lower-cased; an empty text stays empty.
    static std::string lowerCaseFirstLetter(std::string_view text);
    // The part between the first occurrence of `start` and the next occurrence
    // of `end` after it; nothing when either is missing (or empty).
    static std::optional<std::string> stringBetweenString(std::string_view text, std::string_view start,
                                                          std::string_view end);
    // Position of the first occurrence, NSNotFound when absent (an empty
    // search text is never found).
    static std::int64_t indexOfString(std::string_view text, std::string_view search);
    // Position of the first occurrence at or after `fromIndex`; NSNotFound
    // also for an index outside the text.
    static std::int64_t indexOfString(std::string_view text, std::string_view search, std::int64_t fromIndex);
    // Position of the last occurrence.
    static std::int64_t lastIndexOf(std::string_view text, std::string_view search);
    static bool containsString(std::string_view text, std::string_view search);
    static bool equals(std::string_view text, std::string_view other);
    // Equality after lower-casing both.
    static bool equalsIgnoringCase(std::string_view text, std::string_view other);

    // YES for nothing, for the null value, and for a text that is empty once
    // blanks and line breaks are removed at both ends. A value that is not
    // text (a number, a list) is not empty.
    static bool isEmptyOrNull(const platform::Value& value);
    static bool isEmptyOrNull(const std::optional<std::string>& text);
    static bool isEmptyOrNull(const std::string& text);
    static bool isEmptyOrNull(const char* text);

    // target + separator + added when the target has text (by isEmptyOrNull),
    // otherwise the added text alone.
    static std::string addString(const std::string& added, const std::optional<std::string>& target,
                                 const std::string& separator);
    // addString applied to each element in turn, starting from the target; an
    // empty list gives the target back.
    static std::optional<std::string> addStringsFromArray(const std::vector<std::string>& list,
                                                          const std::optional<std::string>& target,
                                                          const std::string& separator);

    // Each pair of hex digits (either case) becomes the character of that code
    // (80 to FF give U+0080 to U+00FF); an odd last digit is ignored, and so is
    // a pair that is not two hex digits.
    static std::string hexToString(std::string_view text);
    // Each UTF-16 unit as lower-case hex without leading zeros ("A\n" -> "41a").
    static std::string stringToHex(std::string_view text);
    // The leading hex number of the text (blanks and line breaks before it and
    // a "0x" are skipped; above 32 bits it stays at FFFFFFFF) as binary digits
    // without leading zeros; "0" when it is zero or there is none.
    static std::string getBitsFromHex(std::string_view text);
    // Binary digits without leading zeros ("0" for zero).
    static std::string toBinary(std::uint64_t number);
    static std::string concat(std::string_view text, std::string_view other);
    // YES when `prefix` occurs at position 0; an empty prefix gives NO.
    static bool startsWithSubstring(std::string_view text, std::string_view prefix);
    // The integer value of the first `length` units: leading blanks skipped, an
    // optional sign, digits up to the first non-digit; 0 when there are none.
    // Values beyond the type's range stay at its limit. A length beyond the
    // text reads the whole text.
    static int intValueToIndex(std::string_view text, std::size_t length);
    static long long longValueToIndex(std::string_view text, std::size_t length);
};

}  // namespace trovix
