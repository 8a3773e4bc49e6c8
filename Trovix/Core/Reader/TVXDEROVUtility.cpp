/*
 * Maps product codes to reader models and converts currency codes, application lists, tag values
 * and card interfaces into the forms used with the reader. Each row of the model table pairs a
 * class description with a function that builds a filled record, so a caller holding a code can
 * create the reader without naming its C++ type. The conversions are independent of one another
 * and keep no state beyond constant tables.
 */
#include "Trovix/Core/Reader/TVXDEROVUtility.h"

#include "DRLibrary/Wrapper/ZAZezovaControllerEnum.h"
#include "Trovix/Core/Reader/TVXDEROVDevice.h"
#include "Trovix/Core/Reader/TVXOrrinTwo.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TVXOrrinZR2Plus.h"
#include "Trovix/Core/Reader/TVXPellamC2X.h"
#include "Trovix/Core/Reader/TVXPellamC2XBT.h"
#include "Trovix/Core/Reader/TVXPellamOne.h"
#include "Trovix/Core/Reader/TVXPellamTwo.h"
#include "Trovix/Core/Reader/TVXPellamTwoBT.h"
#include "Trovix/Core/Reader/TVXTuskin.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace trovix {

namespace {

// Each instantiation matches the function-pointer type in ReaderModel; the typed pointer converts
// to the base record on return.
template <class R>
std::shared_ptr<TrovixCardReader> derovReader(const platform::Dictionary& deviceInfo) {
    return TVXDEROVDevice::withDeviceInfo<R>(deviceInfo);
}

// A Tuskin has no device-information initialiser; it is filled by key like
// the DEROV readers, and keeps no copy of the record.
std::shared_ptr<TrovixCardReader> tuskinReader(const platform::Dictionary& deviceInfo) {
    auto reader = std::make_shared<TVXTuskin>();
    reader->setValuesForKeysWithDictionary(deviceInfo);
    return reader;
}

// Takes both halves of a row from the same R, so the description and the record built cannot name
// different classes.
template <class R>
TVXDEROVUtility::ReaderModel derovModel() {
    return {&R::describedClass, &derovReader<R>};
}

}  // namespace

const std::map<std::string, TVXDEROVUtility::ReaderModel>& TVXDEROVUtility::models() {
    // Several codes may share a model: ZRC22, ZRC23, ZR777 and 03000001 all give TVXOrrinTwo. Keys
    // are whole codes, and "ZRC2" is also the start of "ZRC20" and "ZRC22", so a prefix match
    // would pick wrong models.
    static const std::map<std::string, ReaderModel> table{
        {"CHC10", derovModel<TVXPellamOne>()},
        {"SEM3A", {&TVXTuskin::describedClass, &tuskinReader}},
        {"SEM3B", {&TVXTuskin::describedClass, &tuskinReader}},
        {"CHC13", derovModel<TVXPellamTwo>()},
        {"CHB10", derovModel<TVXPellamTwoBT>()},
        {"CHC2X", derovModel<TVXPellamC2X>()},
        {"CHB20", derovModel<TVXPellamC2XBT>()},
        {"ZRC22", derovModel<TVXOrrinTwo>()},
        {"ZRC23", derovModel<TVXOrrinTwo>()},
        {"ZR777", derovModel<TVXOrrinTwo>()},
        {"ZRC20", derovModel<TVXOrrinZR2>()},
        {"ZRC2", derovModel<TVXOrrinZR2>()},
        {"ZRP21", derovModel<TVXOrrinZR2Plus>()},
        {"03000001", derovModel<TVXOrrinTwo>()},
    };
    return table;
}

platform::Array TVXDEROVUtility::getCurrencyCharactersForCurrencyCode(const std::optional<std::string>& currencyCode) {
    // The codes shown as their own three letters.
    static constexpr std::array<std::string_view, 51> lettered{
        "AED", "ANG", "ARS", "AUD", "AWG", "BBD", "BDT", "BHD", "BMD", "BRL", "BSD", "CAD", "CHF",
        "CNY", "COP", "CZK", "DKK", "HKD", "HUF", "ILS", "INR", "ISK", "JMD", "JPY", "KES", "KRW",
        "KWD", "KYD", "LVL", "MAD", "MXN", "MYR", "NOK", "NZD", "OMR", "PAB", "PLN", "QAR", "RON",
        "RUB", "SAR", "SEK", "SGD", "THB", "TRY", "TTD", "TWD", "UAH", "VEF", "XCD", "ZAR"};
    const platform::Array dollar{platform::Value(static_cast<unsigned>(ZAZezovaCurrencyCharacter_Symbol2))};
    if (!currencyCode) return dollar;
    const std::string& code = *currencyCode;
    if (code == "USD") return dollar;
    if (code == "EUR") return {platform::Value(static_cast<unsigned>(ZAZezovaCurrencyCharacter_Symbol3))};
    if (code == "GBP") return {platform::Value(static_cast<unsigned>(ZAZezovaCurrencyCharacter_Symbol5))};
    // This test must precede the letter arithmetic: a listed code holds capitals A to Z alone,
    // which keeps c - 'A' within 0..25. Lower-case "cad" is not listed and gets the dollar sign.
    if (std::find(lettered.begin(), lettered.end(), code) == lettered.end()) return dollar;
    platform::Array letters;
    // With A = 0, "CAD" becomes 2, 0, 3.
    for (char c : code) letters.emplace_back(static_cast<unsigned>(ZAZezovaCurrencyCharacter_A) + (c - 'A'));
    return letters;
}

platform::Value TVXDEROVUtility::autoSelectApplication(const platform::Array& applications) {
    static constexpr std::array<std::string_view, 6> brandWords{"MASTERCARD", "VISA",     "DISCOVER",
                                                                "DINERS",     "AMEX",     "AMERICAN"};
    // List order decides, not brand order: for "Visa Debit" then "MasterCard", the first is
    // returned although MASTERCARD heads the brand words.
    for (const platform::Value& application : applications) {
        const std::string* name = application.ifText();
        if (!name) continue;
        std::string upper = *name;
        // Upper-cases a copy, so the caller gets the element with its own spelling. The unsigned
        // char parameter matters because std::toupper is undefined for negative values.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        for (std::string_view word : brandWords) {
            if (upper.find(word) != std::string::npos) return application;
        }
    }
    return applications.empty() ? platform::Value() : applications.front();
}

std::string TVXDEROVUtility::appendTLV(const std::string& tlv, const std::string& tag, const std::string& value) {
    // Room for the 16 hex digits of a 64-bit size plus the terminator.
    char length[24];
    // The value is hex text, two characters to a byte: "1234" has 4 characters, giving length
    // "02".
    std::snprintf(length, sizeof length, "%02zX", value.size() / 2);
    // The new element goes in front, so elements end up in reverse order of the calls: adding 5A
    // with "1234" to an empty text, then 57 with "AB", yields "5701AB5A021234".
    return tag + length + value + tlv;
}

std::vector<std::string> TVXDEROVUtility::deviceNames() {
    std::vector<std::string> names;
    // Relies on the letters being contiguous, as in ASCII; the two loops give 36 one-character
    // names.
    for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    return names;
}

unsigned TVXDEROVUtility::getCheckCardModeFromCardInterface(TVXCardReaderInterface cardInterface) {
    // Stops the build if the numbering differs at 5 or 8, the two points compared; the other
    // values rest on both enums being changed together.
    static_assert(static_cast<unsigned>(TVXCardReaderInterface::QRCode) == ZAZezovaCheckCardMode_QRCode &&
                      static_cast<unsigned>(TVXCardReaderInterface::SwipeOrInsertOrTap) ==
                          ZAZezovaCheckCardMode_SwipeOrInsertOrTap,
                  "card interfaces and check-card modes share their numbering");
    return static_cast<unsigned>(cardInterface);
}

}  // namespace trovix
