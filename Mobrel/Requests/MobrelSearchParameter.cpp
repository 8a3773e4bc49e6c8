/*
 * Supplies the parts of a search term: the function's text and a percent-encoded value. The
 * constructor encodes the value once, so the request can join name, function and value into its
 * "SEARCH" header without further treatment. Texts and functions map both ways through one table.
 */
#include "Mobrel/Requests/MobrelSearchParameter.h"

#include <array>

namespace mobrel {

namespace {

using Function = MobrelSearchParameter::MobrelSearchFunction;

constexpr std::array<std::pair<Function::Case, std::string_view>, 7> kRawValues{{
    {Function::sort, "sort"},
    {Function::equals, "equals"},
    {Function::exact, "exact"},
    {Function::less, "less"},
    {Function::greater, "greater"},
    {Function::like, "like"},
    {Function::in, "in"},
}};

bool isHostCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:[]").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<Function> Function::fromRawValue(std::string_view rawValue) {
    for (const auto& [value, text] : kRawValues)
        if (text == rawValue) return Function(value);
    return std::nullopt;
}

std::string_view Function::rawValue() const {
    for (const auto& [value, text] : kRawValues)
        if (value == value_) return text;
    // Reached only by a case without a row in the table, so a new function needs one there.
    return {};
}

MobrelSearchParameter::MobrelSearchParameter(std::string propertyName, MobrelSearchFunction searchFunction,
                                             std::string_view parameterValue)
    : propertyName(std::move(propertyName)),
      searchFunction(searchFunction),
      parameterValue(percentEncoded(parameterValue)) {}

std::string MobrelSearchParameter::percentEncoded(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        // The unsigned byte keeps the shift below within 0 to 15 for bytes above 0x7F. A space
        // (0x20) becomes %20, and since % is not a host character, 50% becomes 50%25.
        const auto byte = static_cast<unsigned char>(c);
        if (isHostCharacter(byte)) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

}  // namespace mobrel
