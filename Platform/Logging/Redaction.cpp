/*
 * Masks sensitive data in text and in nested values, by pattern and by name. redactText scans once
 * from left to right and tries the matchers at each position: a length above 0 means the match is
 * replaced and skipped, 0 means the next matcher or a plain copy of one character. redactValue and
 * redactDictionary call each other to walk nested arrays and dictionaries, and send the text they
 * find through redactText. isSecretKey decides by name, both for dictionary keys and for
 * "name=value" text.
 */
#include "Platform/Logging/Redaction.h"

#include <array>

namespace platform {

namespace {

constexpr std::string_view kTrackMask = "[REDACTED TRACK]";
constexpr std::string_view kRunMask = "[REDACTED]";
constexpr std::string_view kValueMask = "***";

// These tests compare ASCII ranges by hand, so they do not depend on the locale, and a negative
// char, such as a UTF-8 byte where char is signed, simply matches nothing; std::isdigit would be
// undefined for it.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isHexLetter(char c) { return isHexDigit(c) && !isDigit(c); }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isUpper(c) || isLower(c); }
bool isAlnum(char c) { return isLetter(c) || isDigit(c); }
bool isNameChar(char c) { return isAlnum(c) || c == '_' || c == '.' || c == '-'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return isBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t digitsAt(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && isDigit(s[j])) ++j;
    return j - i;
}

// Length of track 1 data starting at i, or 0.
std::size_t matchTrack1(std::string_view s, std::size_t i) {
    std::size_t j = i;
    if (s[j] == '%') {
        ++j;
    } else if (i > 0 && isAlnum(s[i - 1])) {
        // Without the '%', a 'B' in the middle of a word or number is not taken as a start.
        return 0;
    }
    if (j >= s.size() || s[j] != 'B') return 0;
    ++j;
    std::size_t pan = digitsAt(s, j);
    if (pan < 12 || pan > 19) return 0;
    j += pan;
    if (j >= s.size() || s[j] != '^') return 0;
    ++j;
    // Name field: up to 26 characters (blanks allowed) before the second '^'.
    std::size_t k = j;
    while (k < s.size() && k - j <= 26 && s[k] != '^' && s[k] != '?' && s[k] != '\n') ++k;
    // Without a second '^', j stays just behind the first one, so a cut-off track is still masked
    // up to the next whitespace or '?'.
    if (k < s.size() && s[k] == '^') j = k + 1;
    while (j < s.size() && !isSpace(s[j]) && s[j] != '?') ++j;
    if (j < s.size() && s[j] == '?') ++j;
    return j - i;
}

// Length of track 2 data (or its chip card form) starting at i, or 0.
std::size_t matchTrack2(std::string_view s, std::size_t i) {
    std::size_t j = i;
    if (s[j] == ';') {
        ++j;
    } else if (i > 0 && isAlnum(s[i - 1])) {
        return 0;
    }
    std::size_t pan = digitsAt(s, j);
    // digitsAt takes the whole run, so 20 digits fail here instead of matching in part.
    // "123456789012=2512" passes: 12 digits, the separator and 4 digits give a length of 17.
    if (pan < 12 || pan > 19) return 0;
    j += pan;
    if (j >= s.size()) return 0;
    bool chipForm = s[j] == 'D' || s[j] == 'd';
    if (s[j] != '=' && !chipForm) return 0;
    ++j;
    if (digitsAt(s, j) < 4) return 0;
    while (j < s.size() && (isDigit(s[j]) || (chipForm && (s[j] == 'F' || s[j] == 'f')))) ++j;
    if (j < s.size() && s[j] == '?') ++j;
    return j - i;
}

// A name that `isSecretKey` accepts, then "=" or ":", then a value: writes the
// name, the separator and the masked value to `out` and returns the length
// consumed, or 0.
std::size_t matchSecretValue(std::string_view s, std::size_t i, std::string& out) {
    std::size_t j = i;
    while (j < s.size() && isNameChar(s[j])) ++j;
    if (j == i) return 0;
    std::string_view name = s.substr(i, j - i);
    if (j < s.size() && (s[j] == '"' || s[j] == '\'')) ++j;
    while (j < s.size() && isBlank(s[j])) ++j;
    if (j >= s.size() || (s[j] != '=' && s[j] != ':')) return 0;
    ++j;
    while (j < s.size() && isBlank(s[j])) ++j;
    if (j >= s.size()) return 0;
    char c = s[j];
    // A nested structure is left to the scan, which then meets the names inside it one by one.
    if (c == '{' || c == '[') return 0;
    std::size_t valueStart = j;
    std::size_t end;
    bool quoted = c == '"' || c == '\'';
    if (quoted) {
        std::size_t k = j + 1;
        while (k < s.size() && s[k] != c) k += (s[k] == '\\' && k + 1 < s.size()) ? 2 : 1;
        // An unclosed quote makes the rest of the text the value, so a cut-off secret is masked
        // too.
        end = k < s.size() ? k + 1 : s.size();
    } else {
        std::size_t k = j;
        static constexpr std::string_view stops = ",;&)}]\"'";
        while (k < s.size() && !isSpace(s[k]) && stops.find(s[k]) == std::string_view::npos) ++k;
        if (k == j) return 0;
        end = k;
    }
    // Nothing may be written to `out` before this check, because on 0 the caller tries other
    // matchers at the same position. "pin=1234, ok" comes out as "pin=***, ok": the comma ends the
    // value and is kept.
    if (!Redaction::isSecretKey(name)) return 0;
    out.append(s.substr(i, valueStart - i));
    if (quoted) {
        out.push_back(c);
        out.append(kValueMask);
        if (end > valueStart + 1 && s[end - 1] == c) out.push_back(c);
    } else {
        out.append(kValueMask);
    }
    return end - i;
}

// A run of 16 or more hex digits holding a letter, contiguous or as a byte
// dump (two-digit groups between single blanks). Returns its length, or 0.
std::size_t matchHexRun(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && isHexDigit(s[j])) ++j;
    std::size_t digits = j - i;
    bool letter = false;
    for (std::size_t k = i; k < j; ++k) letter = letter || isHexLetter(s[k]);
    std::size_t end = j;
    // Only a first group of exactly two digits can open a byte dump. "DE AD BE EF 00 11 22 33"
    // counts 16 digits and returns 23, blanks included.
    if (digits == 2) {
        // Byte dump: " XX" groups of exactly two hex digits.
        while (end + 2 < s.size() && s[end] == ' ' && isHexDigit(s[end + 1]) && isHexDigit(s[end + 2]) &&
               (end + 3 >= s.size() || !isHexDigit(s[end + 3]))) {
            letter = letter || isHexLetter(s[end + 1]) || isHexLetter(s[end + 2]);
            digits += 2;
            end += 3;
        }
    }
    // A run without a letter is left to matchDigitRun, which can keep part of a card number
    // readable.
    return (digits >= 16 && letter) ? end - i : 0;
}

// A card number (13-19 digits, single blanks or '-' allowed between digits) or
// a long digit run: writes its masked form and returns the length, or 0.
std::size_t matchDigitRun(std::string_view s, std::size_t i, std::string& out) {
    std::size_t j = i;
    std::size_t digits = 0;
    while (true) {
        std::size_t d = digitsAt(s, j);
        digits += d;
        j += d;
        // A separator is taken only when a digit follows, so a blank or '-' after the number stays
        // outside the match.
        if (j + 1 < s.size() && (s[j] == ' ' || s[j] == '-') && isDigit(s[j + 1])) {
            ++j;
            continue;
        }
        break;
    }
    if (digits >= 20) {
        out.append(kRunMask);
        return j - i;
    }
    if (digits < 13) return 0;
    std::size_t seen = 0;
    for (std::size_t k = i; k < j; ++k) {
        if (!isDigit(s[k])) {
            out.push_back(s[k]);
            continue;
        }
        // Keeps the first six and last four digits; separators are copied above without being
        // counted. "1234-5678-9012-3456" becomes "1234-56**-****-3456".
        out.push_back(seen < 6 || seen >= digits - 4 ? s[k] : '*');
        ++seen;
    }
    return j - i;
}

// Splits a name at non-letters and at case changes, and lowers the words: "userPIN" gives "user"
// and "pin", "PINCode" gives "pin" and "code".
std::vector<std::string> wordsOf(std::string_view name) {
    std::vector<std::string> words;
    std::string current;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (!isLetter(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (!current.empty() && i > 0 && isLetter(name[i - 1])) {
            bool lowerToUpper = isLower(name[i - 1]) && isUpper(c);
            bool acronymEnd = isUpper(name[i - 1]) && isUpper(c) && i + 1 < name.size() && isLower(name[i + 1]);
            if (lowerToUpper || acronymEnd) {
                words.push_back(std::move(current));
                current.clear();
            }
        }
        current.push_back(lower(c));
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

}  // namespace

bool Redaction::isSecretKey(std::string_view name) {
    static constexpr std::array<std::string_view, 14> contained = {
        "key",   "password", "passwd", "passcode", "passphrase", "secret",  "token",
        "session", "track",  "cvv",    "cvc",      "ksn",        "pinblock", "cardnumber"};
    // Compared with whole words, since "company" contains "pan" and "spinner" contains "pin".
    static constexpr std::array<std::string_view, 3> wholeWords = {"pin", "pan", "pwd"};

    // Separators and case are dropped, so "Card-Number" becomes "cardnumber" and matches. The
    // longer list matches anywhere in the name, so "keyboard" counts as secret too.
    std::string compact;
    for (char c : name)
        if (isAlnum(c)) compact.push_back(lower(c));
    for (auto w : contained)
        if (compact.find(w) != std::string::npos) return true;
    for (const auto& word : wordsOf(name))
        for (auto w : wholeWords)
            if (word == w) return true;
    return false;
}

std::string Redaction::redactText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // Read from the input, not from `out`. The tests on it try a run at its first character; a
        // digit run that fails there is copied, not retried from its second digit.
        char prev = i > 0 ? s[i - 1] : '\0';
        std::size_t n = 0;

        // Tracks come first, because matchDigitRun would leave parts of the card number and the
        // data after the separator readable.
        if (c == '%' || c == 'B') n = matchTrack1(s, i);
        if (n == 0 && (c == ';' || (isDigit(c) && !isDigit(prev)))) n = matchTrack2(s, i);
        if (n > 0) {
            out.append(kTrackMask);
            i += n;
            continue;
        }
        if (isNameChar(c) && !isNameChar(prev)) {
            n = matchSecretValue(s, i, out);
            if (n > 0) {
                i += n;
                continue;
            }
        }
        if (isHexDigit(c) && !isHexDigit(prev)) {
            n = matchHexRun(s, i);
            if (n > 0) {
                out.append(kRunMask);
                i += n;
                continue;
            }
        }
        if (isDigit(c) && !isDigit(prev)) {
            n = matchDigitRun(s, i, out);
            if (n > 0) {
                i += n;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

Value Redaction::redactValue(const Value& value) {
    switch (value.type()) {
        case ValueType::Text: return Value(redactText(*value.ifText()));
        // Bytes come back as redacted hex text, so the result no longer has the type Bytes.
        case ValueType::Bytes: return Value(redactText(hexFromBytes(*value.ifBytes())));
        case ValueType::Array: {
            Array out;
            for (const auto& v : *value.ifArray()) out.push_back(redactValue(v));
            return Value(std::move(out));
        }
        case ValueType::Dictionary: return Value(redactDictionary(*value.ifDictionary()));
        default: return value;
    }
}

Dictionary Redaction::redactDictionary(const Dictionary& dictionary) {
    Dictionary out;
    // A secret key masks its value whatever the type, nested content included; the keys themselves
    // are copied unchanged.
    for (const auto& [key, v] : dictionary)
        out.set(key, isSecretKey(key) ? Value(std::string(kValueMask)) : redactValue(v));
    return out;
}

}  // namespace platform
