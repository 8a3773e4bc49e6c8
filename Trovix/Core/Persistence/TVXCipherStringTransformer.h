// The store's transformer for enciphered text columns (card number, expiry,
// masked card number, address, e-mail, phone): forward the string cipher of
// TVXUtilities, reverse its inverse. Both directions work on data. Static
// members only; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <optional>
#include <string>

namespace trovix {

class TVXCipherStringTransformer {
public:
    static bool allowsReverseTransformation() { return true; }

    // TVXUtilities::encryptStringToData: nothing for an empty or missing text.
    static std::optional<platform::Bytes> transformedValue(const std::optional<std::string>& text);
    // TVXUtilities::decryptDataToString; raises as it does.
    static std::optional<std::string> reverseTransformedValue(const std::optional<platform::Bytes>& data);
};

}  // namespace trovix
