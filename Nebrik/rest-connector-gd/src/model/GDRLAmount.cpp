/*
 * Turns a stored amount and its letter code into the decimal text of a message and an entry in the
 * hash chain. Both paths take the number of minor units from minorUnitsOfCode, so a change there
 * moves the text and the hash together. amountText prefers the scaled integer and rounds the
 * binary value only when there is no table entry or no scaled result.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLAmount.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"

#include <charconv>
#include <cstdlib>

namespace trovix {

namespace {

// Fixed-point text of the binary value, locale-free.
std::string fixedText(double value, int places) {
    // The largest double has 309 digits before the point, so with a sign, the point and at most
    // three places the text fits.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (result.ec != std::errc()) return "0.00";
    return std::string(buffer, result.ptr);
}

// The integer of minor units written with the text's places.
std::string minorUnitsText(std::int64_t minor, int minorUnits, int places) {
    const bool negative = minor < 0;
    // Magnitude as unsigned, so INT64_MIN has one too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
    std::string digits = std::to_string(magnitude);
    // With no minor units there is no digit to split off, so zeros are added: 500 with two places
    // becomes "500.00". Only this branch uses places.
    if (minorUnits == 0) return (negative ? "-" : "") + digits + "." + std::string(places, '0');
    // Padding leaves at least one digit before the point: 13 with two minor units becomes "013"
    // and then "0.13", and -5 becomes "-0.05".
    if (digits.size() <= static_cast<std::size_t>(minorUnits)) {
        digits.insert(0, static_cast<std::size_t>(minorUnits) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(minorUnits), ".");
    return (negative ? "-" : "") + digits;
}

}  // namespace

std::optional<int> GDRLAmount::minorUnitsOfCode(const Field& currency) {
    const auto code = textOf(currency);
    const CoreCurrency number = CoreCurrencyTable::currencyForCode(code);
    if (number == 0) return std::nullopt;
    return CoreCurrencyTable::minorUnitsForCurrency(number);
}

std::string GDRLAmount::amountText(const Field& amount, const Field& currency) {
    const auto minorUnits = minorUnitsOfCode(currency);
    const int places = minorUnits == 3 ? 3 : 2;
    // An unset or non-numeric amount counts as 0, so the dereference in the fallback below has a
    // number to work on.
    const Field value = amount && amount->toDouble() ? amount : Field(platform::Value(0));
    if (minorUnits) {
        if (auto minor = scaledNumber(value, static_cast<std::uint32_t>(*minorUnits))) {
            return minorUnitsText(*minor, *minorUnits, places);
        }
    }
    return fixedText(*value->toDouble(), places);
}

void GDRLAmount::deserialize(const platform::Value& json) {
    amount_ = readKey(json, "amount");
    currency_ = readKey(json, "currency");
}

platform::Dictionary& GDRLAmount::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    // Set directly from amountText, so the key is written even when amount_ is unset.
    root.set("amount", platform::Value(amountText(amount_, currency_)));
    writeKey("currency", currency_);
    return root;
}

std::optional<std::string> GDRLAmount::calcHash() {
    appendNumberToHash(amount_, static_cast<std::uint32_t>(minorUnitsOfCode(currency_).value_or(0)));
    appendStringToHash(currency_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
