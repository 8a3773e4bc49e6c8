/*
 * Describes the properties of an EMV application entry, on top of the description of CoreSetting.
 * The table is built on the first call and shared afterwards; CoreSettings names this class as the
 * element type of its application list.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreApplication.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreApplication::describedClass() {
    using C = CoreApplication;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreApplication", NSObjectHelper::kSDKLibrary, &CoreSetting::describedClass())
            .property("applicationMatchType", &C::applicationMatchType, &C::setApplicationMatchType)
            .property("card", &C::card, &C::setCard)
            .property("identifier", &C::identifier, &C::setIdentifier)
            .property("version", &C::version, &C::setVersion)
            .build();
    return table;
}

}  // namespace trovix
