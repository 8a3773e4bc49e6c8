/*
 * Searches, compares, joins and converts texts without keeping any state. Searching and number
 * reading turn the UTF-8 input into ICU's UTF-16 first, so their positions and lengths count
 * UTF-16 units, not bytes. The overloads of isEmptyOrNull all lead to the one for std::string, and
 * the two integer readers share one template.
 */
#include "Trovix/Core/Categories/NSStringHelper.h"

#include "Platform/Records/Hex.h"
#include "Platform/Text/IcuSupport.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>

namespace trovix {

namespace {

using platform::icusupport::unicode;
using platform::icusupport::utf8;

// ICU reports a failed search as a negative index; turning it into NSNotFound gives callers a
// single value to test for.
std::int64_t position(int32_t icuIndex) { return icuIndex < 0 ? NSStringHelper::NSNotFound : icuIndex; }

icu::UnicodeString lowerCased(icu::UnicodeString text) {
    return text.toLower(icu::Locale::getRoot());
}

// Leading integer of the first `length` units, saturating at the limits of T.
template <class T>
T leadingInteger(std::string_view text, std::size_t length) {
    const icu::UnicodeString all = unicode(text);
    // The comparison is made in size_t before narrowing, so a length far beyond the text simply
    // means the whole text. For "  -42abc", length 5 gives -42 and length 4 gives -4; with no
    // digit in reach the result is 0.
    const int32_t end = length < static_cast<std::size_t>(all.length()) ? static_cast<int32_t>(length) : all.length();
    int32_t i = 0;
    while (i < end && (all[i] == u' ' || all[i] == u'\t')) ++i;
    bool negative = false;
    if (i < end && (all[i] == u'+' || all[i] == u'-')) {
        negative = all[i] == u'-';
        ++i;
    }
    // Accumulate towards the sign's side so that the most negative value fits.
    T value = 0;
    for (; i < end && all[i] >= u'0' && all[i] <= u'9'; ++i) {
        const T digit = static_cast<T>(all[i] - u'0');
        if (negative) {
            // Tests before multiplying, because signed overflow is undefined. For a 32-bit int at
            // -214748364, a next digit 8 passes and gives exactly -2147483648, while a 9 moves the
            // limit to -214748363 and the minimum is returned.
            if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::numeric_limits<T>::min();
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::numeric_limits<T>::max();
            value = value * 10 + digit;
        }
    }
    return value;
}

}  // namespace

std::string NSStringHelper::lowerCaseFirstLetter(std::string_view text) {
    if (text.empty()) return {};
    icu::UnicodeString all = unicode(text);
    // The first character may take two UTF-16 units; cutting after one would split it. The rest is
    // appended, not overwritten in place, since lower-casing can change the length.
    const int32_t firstLength = U16_LENGTH(all.char32At(0));
    icu::UnicodeString first = lowerCased(all.tempSubString(0, firstLength));
    return utf8(first.append(all.tempSubString(firstLength)));
}

std::optional<std::string> NSStringHelper::stringBetweenString(std::string_view text, std::string_view start,
                                                               std::string_view end) {
    if (start.empty() || end.empty()) return std::nullopt;
    const icu::UnicodeString all = unicode(text);
    const icu::UnicodeString startText = unicode(start);
    const int32_t at = all.indexOf(startText);
    if (at < 0) return std::nullopt;
    const int32_t from = at + startText.length();
    // The search for the end starts behind the start text, so both may be the same: "a|b|c" with
    // "|" twice gives "b". Two marks side by side give an empty text, not nothing.
    const int32_t until = all.indexOf(unicode(end), from);
    if (until < 0) return std::nullopt;
    return utf8(all.tempSubString(from, until - from));
}

std::int64_t NSStringHelper::indexOfString(std::string_view text, std::string_view search) {
    // An empty search text counts as not found, which also makes containsString answer false for
    // it.
    if (search.empty()) return NSNotFound;
    return position(unicode(text).indexOf(unicode(search)));
}

std::int64_t NSStringHelper::indexOfString(std::string_view text, std::string_view search, std::int64_t fromIndex) {
    if (search.empty()) return NSNotFound;
    const icu::UnicodeString all = unicode(text);
    // Checked before the cast to 32 bits. A start equal to the length is allowed and finds
    // nothing.
    if (fromIndex < 0 || fromIndex > all.length()) return NSNotFound;
    return position(all.indexOf(unicode(search), static_cast<int32_t>(fromIndex)));
}

std::int64_t NSStringHelper::lastIndexOf(std::string_view text, std::string_view search) {
    if (search.empty()) return NSNotFound;
    return position(unicode(text).lastIndexOf(unicode(search)));
}

bool NSStringHelper::containsString(std::string_view text, std::string_view search) {
    return indexOfString(text, search) != NSNotFound;
}

bool NSStringHelper::equals(std::string_view text, std::string_view other) { return text == other; }

bool NSStringHelper::equalsIgnoringCase(std::string_view text, std::string_view other) {
    // Compares lower-cased texts, not case-folded ones, so "ß" and "SS" remain different.
    return lowerCased(unicode(text)) == lowerCased(unicode(other));
}

bool NSStringHelper::isEmptyOrNull(const platform::Value& value) {
    if (value.isNull()) return true;
    const std::string* text = value.ifText();
    // A value that is neither null nor text, such as a number, counts as not empty.
    return text && isEmptyOrNull(*text);
}

bool NSStringHelper::isEmptyOrNull(const std::optional<std::string>& text) { return !text || isEmptyOrNull(*text); }

// The explicit std::string picks the overload below; passing the pointer on would call this
// function again without end.
bool NSStringHelper::isEmptyOrNull(const char* text) { return !text || isEmptyOrNull(std::string(text)); }

bool NSStringHelper::isEmptyOrNull(const std::string& text) {
    const icu::UnicodeString all = unicode(text);
    // Steps by whole characters, not units. A text of white space alone counts as empty.
    for (int32_t i = 0; i < all.length(); i = all.moveIndex32(i, 1)) {
        if (!u_isUWhiteSpace(all.char32At(i))) return false;
    }
    return true;
}

std::string NSStringHelper::addString(const std::string& added, const std::optional<std::string>& target,
                                      const std::string& separator) {
    // A blank target is dropped together with its spaces, and no separator is written. The added
    // text is not tested: "" added to "a" with "," gives "a,".
    if (isEmptyOrNull(target)) return added;
    return *target + separator + added;
}

std::optional<std::string> NSStringHelper::addStringsFromArray(const std::vector<std::string>& list,
                                                               const std::optional<std::string>& target,
                                                               const std::string& separator) {
    std::optional<std::string> result = target;
    // Each result is the next target: "a" with the list b, c and "," gives "a,b,c". An empty list
    // returns the target untouched, even when there is none.
    for (const auto& element : list) result = addString(element, result, separator);
    return result;
}

std::string NSStringHelper::hexToString(std::string_view text) {
    icu::UnicodeString out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = platform::hexDigitValue(text[i]);
        const int low = platform::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) continue;
        // Each pair becomes one character code from 0 to 255, not a UTF-8 byte: "E9" gives "é". A
        // pair with a bad digit is skipped whole, and a single digit left at the end is ignored.
        out.append(static_cast<char16_t>(high * 16 + low));
    }
    return utf8(out);
}

std::string NSStringHelper::stringToHex(std::string_view text) {
    const icu::UnicodeString all = unicode(text);
    std::string out;
    char unit[8];
    for (int32_t i = 0; i < all.length(); ++i) {
        // Written with as few digits as the unit needs: "A" gives 41, a line feed gives a, the
        // euro sign 20ac. Four digits at most, so the buffer is large enough.
        std::snprintf(unit, sizeof unit, "%x", static_cast<unsigned>(all[i]));
        out += unit;
    }
    return out;
}

std::string NSStringHelper::getBitsFromHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    // The prefix counts only when a hex digit follows; otherwise "0x" is read as the digit 0 and
    // reading stops at the x.
    const bool hexPrefix = i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           platform::hexDigitValue(text[i + 2]) >= 0;
    if (hexPrefix) i += 2;
    std::uint64_t value = 0;
    for (; i < text.size() && platform::hexDigitValue(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<std::uint64_t>(platform::hexDigitValue(text[i]));
        // Holding the value at 32 bits on every step keeps the next multiplication by 16 within 64
        // bits, however many digits follow. "1F" gives 31 and so "11111".
        if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
    }
    return toBinary(value);
}

std::string NSStringHelper::toBinary(std::uint64_t number) {
    if (number == 0) return "0";
    std::string out;
    // Takes the lowest bit first and puts each new one in front: 6 yields 0, 1, 1 and reads "110".
    // Zero would never enter the loop, hence the test above.
    for (; number != 0; number >>= 1) out.insert(out.begin(), (number & 1) ? '1' : '0');
    return out;
}

std::string NSStringHelper::concat(std::string_view text, std::string_view other) {
    std::string out(text);
    out += other;
    return out;
}

bool NSStringHelper::startsWithSubstring(std::string_view text, std::string_view prefix) {
    // An empty prefix answers false, unlike the standard starts_with. substr stops at the end, so
    // a text shorter than the prefix just doesn't match.
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

int NSStringHelper::intValueToIndex(std::string_view text, std::size_t length) {
    // Digits beyond the range of int stop at its limit: "99999999999" gives 2147483647 where int
    // has 32 bits.
    return leadingInteger<int>(text, length);
}

long long NSStringHelper::longValueToIndex(std::string_view text, std::size_t length) {
    return leadingInteger<long long>(text, length);
}

}  // namespace trovix
