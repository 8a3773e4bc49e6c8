// Hex and ASCII conversions, masking, hashing, dates and reachability.
#include "Nebrik/common/src/CoreUtil.h"

#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Network/Reachability.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/DateFormatter.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <cstdio>
#include <optional>

namespace trovix {

namespace {

// A function-local static is built on first use, so the lock is ready even for calls made during
// static initialisation.
std::mutex& hostNameLock() {
    static std::mutex m;
    return m;
}

// Returns the shared string itself, so callers must hold hostNameLock() for as long as they use
// the reference.
std::string& hostNameSetting() {
    static std::string name = CoreUtil::kDefaultReachabilityHostName;
    return name;
}

}  // namespace

// Stops at the first pair that isn't hex and drops a trailing single digit: "414" and "41zz42"
// both give "A".
std::string CoreUtil::hexStringToAscii(const std::string& hex) {
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = platform::hexDigitValue(hex[i]);
        const int low = platform::hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) break;
        text.push_back(static_cast<char>(high * 16 + low));
    }
    return text;
}

// Goes by size rather than by terminator, so zero bytes inside the text are converted too.
std::string CoreUtil::asciiToHexString(const std::string& text) {
    return platform::hexFromBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// An odd count gets a leading zero, which keeps the numeric value: "F9F" is read as 0F 9F.
platform::Bytes CoreUtil::hexStringToBytes(const std::string& hex) {
    return platform::bytesFromHex(hex.size() % 2 ? "0" + hex : hex);
}

// Both '*' and '#' use up one card digit, which keeps the two texts in step: "123456" with the
// mask "##**##" gives "12**56".
std::string CoreUtil::maskCardNumber(const std::string& cardNumber, const std::string& mask) {
    std::string masked;
    std::size_t position = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '*') {
            masked.push_back('*');
            ++position;
        } else if (mask[i] == '#') {
            if (i < cardNumber.size() && position < cardNumber.size()) masked.push_back(cardNumber[position]);
            ++position;
        }
    }
    return masked;
}

std::string CoreUtil::generateSha256(const std::string& text) {
    const platform::Bytes digest = platform::Digest::hash(platform::DigestAlgorithm::SHA256, text);
    std::string hex;
    char pair[3];
    for (std::uint8_t b : digest) {
        // The width of two keeps leading zeros, so byte 10 gives "0a" and the digest 64
        // characters; the third char of pair holds the terminator.
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

std::string CoreUtil::getFormattedDateTime() {
    auto& formatter = platform::deviceZoneFormatter([](const platform::TimeZone& zone) {
        platform::DateFormatter made;
        made.setLocale(platform::Locale("en_GB"));
        made.setTimeZone(zone);
        // The quotes keep T literal. The pattern carries no zone, so the text alone doesn't tell
        // its offset from UTC.
        made.setDateFormat("yyyy-MM-dd'T'HH:mm:ss");
        return made;
    });
    return formatter.stringFromDate(platform::Date::now());
}

std::optional<std::string> CoreUtil::parseDate(const std::optional<std::string>& date) {
    return CoreTransactions::parseDate(date);
}

// Returns a copy made under the lock, so a later change of the setting can't affect the caller's
// text.
std::string CoreUtil::reachabilityHostName() {
    std::lock_guard lock(hostNameLock());
    return hostNameSetting();
}

void CoreUtil::setReachabilityHostName(const std::string& hostName) {
    std::lock_guard lock(hostNameLock());
    // An empty name restores the default instead of being stored.
    hostNameSetting() = hostName.empty() ? std::string(kDefaultReachabilityHostName) : hostName;
}

// The lock is held just while the name is copied, not during the lookup. A host that is reachable
// only after a connection has been set up counts as unavailable.
bool CoreUtil::isInternetAvailable() {
    const platform::ReachabilityFlags flags = platform::Reachability::current()->flagsForHostName(reachabilityHostName());
    return flags.reachable && !flags.connectionRequired;
}

}  // namespace trovix
