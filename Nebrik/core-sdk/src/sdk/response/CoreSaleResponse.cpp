/*
 * Builds the export of a sale answer and describes the two properties a sale adds to the base
 * response. The export gathers the card keys, the input method's text and the EMV tags in one
 * dictionary, then passes it to the base class for the remaining keys.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

#include <iterator>

namespace trovix {

platform::Dictionary CoreSaleResponse::getAsJsonObject(const CoreSaleResponse& response) {
    platform::Dictionary json;
    addCardKeys(response, json);
    // An input method that was never set is 0, which exports as "keyed".
    json.setIfPresent("inputMethod", inputMethodText(response.inputMethod()));
    // An unset tag list is replaced by an empty one, so "emvTags" is present in either case.
    const auto tags = response.emvTagListArray().value_or(std::vector<std::shared_ptr<CoreEmvTag>>{});
    json.set("emvTags", exportEntries(tags, [](const CoreEmvTag& tag) {
        platform::Dictionary entry;
        entry.setIfPresent("emvDescription", tag.emvDescription());
        entry.setIfPresent("hex", tag.hex());
        entry.setIfPresent("value", tag.value());
        return entry;
    }));
    // The class name is needed: the one-argument getAsJsonObject of this class hides the base's
    // two-argument one.
    CoreResponse::getAsJsonObject(response, json);
    return json;
}

std::optional<std::string> CoreSaleResponse::inputMethodText(int inputMethod) {
    // The position in the table is the input method number, so the order must not change: 2 gives
    // "emv", 5 gives "contactlessEmv".
    static constexpr const char* kTexts[] = {"keyed", "swipeSig", "emv", "swipeFallback", "contactlessMsr",
                                             "contactlessEmv"};
    // Checks both ends before indexing; -1 and 6 both give nothing. The size is cast to int so
    // that the comparison stays signed.
    if (inputMethod < 0 || inputMethod >= static_cast<int>(std::size(kTexts))) return std::nullopt;
    return std::string(kTexts[inputMethod]);
}

const platform::ClassDescription& CoreSaleResponse::describedClass() {
    using C = CoreSaleResponse;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSaleResponse", NSObjectHelper::kSDKLibrary, &CoreResponse::describedClass())
            .property("inputMethod", &C::inputMethod, &C::setInputMethod)
            .property("emvTagListArray", &C::emvTagListArray, &C::setEmvTagListArray, "CoreEmvTag")
            .factory([] { return std::make_shared<CoreSaleResponse>(); })
            .build();
    return table;
}

}  // namespace trovix
