/*
 * Describes a change to an earlier transaction, whose tip and signature are objects with tables of
 * their own.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreUpdate::describedClass() {
    using C = CoreUpdate;
    // `tipAdjustment` uses the same CoreTip class as a sale's `tip`; only the property name marks
    // it as a later change.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreUpdate", NSObjectHelper::kSDKLibrary, nullptr)
            .property("mobile", &C::mobile, &C::setMobile)
            .property("email", &C::email, &C::setEmail)
            .property("uniqueRef", &C::uniqueRef, &C::setUniqueRef)
            .property("tipAdjustment", &C::tipAdjustment, &C::setTipAdjustment, "CoreTip")
            .property("signature", &C::signature, &C::setSignature, "CoreSignature")
            .build();
    return table;
}

}  // namespace trovix
