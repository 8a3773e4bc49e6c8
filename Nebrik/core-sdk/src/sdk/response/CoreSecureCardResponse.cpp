/*
 * Exports two texts of a stored-card answer and describes its own properties on top of those of
 * CoreResponse. The stored card object itself is described but not exported.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

platform::Dictionary CoreSecureCardResponse::getAsJsonObject(const CoreSecureCardResponse& response) {
    platform::Dictionary json;
    json.setIfPresent("secureCardReference", response.secureCardReference());
    // The same key holds descriptionCode in the base export; here it holds secureCardDescription,
    // and the base export is not called.
    json.setIfPresent("description", response.secureCardDescription());
    return json;
}

const platform::ClassDescription& CoreSecureCardResponse::describedClass() {
    using C = CoreSecureCardResponse;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSecureCardResponse", NSObjectHelper::kSDKLibrary, &CoreResponse::describedClass())
            .property("secureCardDescription", &C::secureCardDescription, &C::setSecureCardDescription)
            .property("coreSecureCard", &C::coreSecureCard, &C::setCoreSecureCard, "CoreSecureCard")
            .build();
    return table;
}

}  // namespace trovix
