/*
 * Passes both directions unchanged to the TVXUtilities string cipher, so its rules for missing
 * values and failures apply; nothing is added or caught here.
 */
#include "Trovix/Core/Persistence/TVXCipherStringTransformer.h"

#include "Trovix/Core/Utilities/TVXUtilities.h"

namespace trovix {

std::optional<platform::Bytes> TVXCipherStringTransformer::transformedValue(const std::optional<std::string>& text) {
    return TVXUtilities::encryptStringToData(text);
}

std::optional<std::string> TVXCipherStringTransformer::reverseTransformedValue(
    const std::optional<platform::Bytes>& data) {
    return TVXUtilities::decryptDataToString(data);
}

}  // namespace trovix
