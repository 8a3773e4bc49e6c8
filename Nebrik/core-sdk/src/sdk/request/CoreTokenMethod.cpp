/*
 * Describes the holder of the card data to store, with one object-valued property for each way of
 * reading the card.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreTokenMethod.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreTokenMethod::describedClass() {
    using C = CoreTokenMethod;
    // Each entry names its own class, because the four pointers share no common type that would
    // tell the kinds apart.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreTokenMethod", NSObjectHelper::kSDKLibrary, nullptr)
            .property("keyedSecureCard", &C::keyedSecureCard, &C::setKeyedSecureCard, "CoreKeyedSecureCard")
            .property("trackSecureCard", &C::trackSecureCard, &C::setTrackSecureCard, "CoreTrackSecureCard")
            .property("emvSecureCard", &C::emvSecureCard, &C::setEmvSecureCard, "CoreEmvSecureCard")
            .property("ocrSecureCard", &C::ocrSecureCard, &C::setOcrSecureCard, "CoreOCRSecureCard")
            .build();
    return table;
}

}  // namespace trovix
