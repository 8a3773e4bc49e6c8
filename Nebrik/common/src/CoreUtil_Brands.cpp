// Card brands by AID and by BIN, and the brand's application version.
#include "Nebrik/common/src/CoreUtil.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace trovix {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool startsWithAny(const std::string& text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return startsWith(text, p); });
}

}  // namespace

// Upper-cases the AID first, so lower-case hex also matches the table. The first matching row
// decides, which makes the order of aidCardTypes_ significant; no match gives an empty text.
std::string CoreUtil::cardTypeBasedOnAid(const std::string& aid) const {
    std::string upper = aid;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const auto& [prefix, brand] : aidCardTypes_) {
        if (!startsWith(upper, prefix)) continue;
        // A longer prefix refines the brand found by the table, so these two tests must come
        // before the plain return.
        if (brand == "VISA" && startsWith(upper, "A000000003101002")) return "VISA DEBIT";
        if (brand == "MASTERCARD" && startsWith(upper, "A0000000043060")) return "MAESTRO";
        return brand;
    }
    return {};
}

// Reads the leading digits of the first n characters as a number and stops at the first other
// character: "622126" with n = 3 gives 622, "51a" gives 51, an empty text 0.
int CoreUtil::slice(const std::string& text, std::size_t n) {
    const std::string head = text.substr(0, std::min(n, text.size()));
    long long value = 0;
    for (char c : head) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the running value near the int limit, so the long long
        // itself can't overflow.
        if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

// Entries have the form "prefix|brand", so "560000|DEBIT" gives "DEBIT" for a BIN of 560000.
// Entries without a bar are skipped and the first match wins.
std::optional<std::string> CoreUtil::checkCustomBinRanges(const std::string& bin) const {
    // This is a copy taken under the lock, so the loop runs without holding it.
    const auto ranges = customBinRanges();
    if (!ranges) return std::nullopt;
    for (const auto& entry : *ranges) {
        const auto bar = entry.find('|');
        if (bar == std::string::npos) continue;
        if (startsWith(bin, std::string_view(entry).substr(0, bar))) return entry.substr(bar + 1);
    }
    return std::nullopt;
}

// Configured ranges are asked first and can override the built-in rules. Those rules overlap and
// depend on their order: 6011 must reach DISCOVER and 6304 LASER before the wide 56 to 69 range
// calls them MAESTRO.
std::string CoreUtil::cardTypeBasedOnBin(const std::string& number) const {
    const std::string bin = number.substr(0, std::min<std::size_t>(6, number.size()));
    if (auto custom = checkCustomBinRanges(bin)) return *custom;
    const auto within = [&](std::size_t n, int low, int high) {
        const int v = slice(bin, n);
        return v >= low && v <= high;
    };
    if (startsWithAny(bin, {"34", "37"})) return "AMEX";
    if (startsWithAny(bin, {"6011", "65"}) || within(6, 622126, 622925) || within(3, 644, 649)) return "DISCOVER";
    if (startsWithAny(bin, {"4903", "4905", "4911", "4936", "564182", "633110", "6333", "6759"})) return "SWITCH";
    if (startsWithAny(bin, {"6304", "6706", "6771", "6709"})) return "LASER";
    if (startsWithAny(bin, {"6334", "6767"})) return "SOLO";
    if (within(4, 3528, 3589)) return "JCB";
    if (within(4, 2221, 2720) || within(2, 51, 55)) return "MASTERCARD";
    if (startsWithAny(bin, {"2014", "2149", "309", "36", "38", "39"}) || within(3, 300, 305)) return "DINERS";
    if (startsWith(bin, "50") || within(2, 56, 69)) return "MAESTRO";
    // The fallback also covers an empty number and one that starts with no digit.
    return "VISA";
}

std::string CoreUtil::getVersionBasedOnBrand(const std::string& brand) {
    return brand == "VISA" || brand == "DISCOVER" ? "1.01" : "1.0";
}

}  // namespace trovix
