/*
 * Turns a refund reply into a dictionary and describes its class for generic code.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

platform::Dictionary CoreRefundResponse::getAsJsonObject(const CoreRefundResponse& response) {
    platform::Dictionary json;
    // The card keys and the general reply keys go into the same dictionary, which starts empty on
    // each call.
    addCardKeys(response, json);
    // The qualified name selects the base class's two-argument version.
    CoreResponse::getAsJsonObject(response, json);
    return json;
}

const platform::ClassDescription& CoreRefundResponse::describedClass() {
    // The factory creates an empty reply; the properties come from the parent's table.
    static const platform::ClassDescription table =
        platform::PropertyTable<CoreRefundResponse>("CoreRefundResponse", NSObjectHelper::kSDKLibrary, &CoreResponse::describedClass())
            .factory([] { return std::make_shared<CoreRefundResponse>(); })
            .build();
    return table;
}

}  // namespace trovix
