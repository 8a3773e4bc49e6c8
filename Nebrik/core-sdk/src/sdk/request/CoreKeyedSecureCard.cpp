/*
 * Adds only cvv to the table; the other card properties come from the CoreOCRSecureCard
 * description passed as parent, so they are not repeated here.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreKeyedSecureCard.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreKeyedSecureCard::describedClass() {
    using C = CoreKeyedSecureCard;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreKeyedSecureCard", NSObjectHelper::kSDKLibrary, &CoreOCRSecureCard::describedClass())
            .property("cvv", &C::cvv, &C::setCvv)
            .build();
    return table;
}

}  // namespace trovix
