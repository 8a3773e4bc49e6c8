/*
 * Describes the properties of an EMV tag and supplies a factory that makes an empty one. Both
 * CoreSettings and CoreSaleResponse name this class as the element type of their tag lists, so a
 * change here affects both.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreEmvTag.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreEmvTag::describedClass() {
    using C = CoreEmvTag;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreEmvTag", NSObjectHelper::kSDKLibrary, &CoreSetting::describedClass())
            .property("decimal", &C::decimal, &C::setDecimal)
            .property("emvDescription", &C::emvDescription, &C::setEmvDescription)
            .property("hex", &C::hex, &C::setHex)
            .property("value", &C::value, &C::setValue)
            .factory([] { return std::make_shared<CoreEmvTag>(); })
            .build();
    return table;
}

}  // namespace trovix
