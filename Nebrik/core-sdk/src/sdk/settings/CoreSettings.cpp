/*
 * Exports the tax and tip lists, the currency and the features of the terminal's settings, and
 * describes the full set of properties. The EMV tags, applications, authority keys and merchant
 * details appear in the description but not in the export.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

platform::Dictionary CoreSettings::getAsJsonObject(const CoreSettings& settings) {
    // Each list is fetched once and kept, so the test for a value and the use of it below see the
    // same list.
    const auto taxes = settings.taxListArray();
    const auto tips = settings.tipListArray();
    platform::Dictionary json;
    // An unset list is exported as an empty one, so "taxList" is present either way, and the same
    // holds for "tipList". Within an entry, absent values leave their keys out.
    json.set("taxList", exportEntries(taxes ? *taxes : std::vector<std::shared_ptr<CoreTax>>{}, [](const CoreTax& tax) {
        platform::Dictionary entry;
        entry.setIfPresent("name", tax.name());
        entry.setIfPresent("percentage", tax.percentage());
        entry.setIfPresent("uid", tax.uid());
        return entry;
    }));
    json.set("tipList", exportEntries(tips ? *tips : std::vector<std::shared_ptr<CoreTip>>{}, [](const CoreTip& tip) {
        platform::Dictionary entry;
        entry.setIfPresent("percentage", tip.percentage());
        entry.setIfPresent("uid", tip.uid());
        entry.setIfPresent("tipType", tip.tipType());
        return entry;
    }));
    // Written as a letter code, whereas CoreResponse exports the number under the same key; a
    // currency without a letter code leaves the key out.
    json.setIfPresent("currency", CoreCurrencyTable::letterCodeForCurrency(settings.currency()));
    json.setIfPresent("features", settings.features());
    return json;
}

const platform::ClassDescription& CoreSettings::describedClass() {
    using C = CoreSettings;
    // The list properties keep the "ListArray" ending of their getters while the setters drop
    // "Array". The last argument of a list or object property names the class it holds.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreSettings", NSObjectHelper::kSDKLibrary, nullptr)
            .property("tipListArray", &C::tipListArray, &C::setTipList, "CoreTip")
            .property("taxListArray", &C::taxListArray, &C::setTaxList, "CoreTax")
            .property("currency", &C::currency, &C::setCurrency)
            .property("features", &C::features, &C::setFeatures)
            .property("emvTagListArray", &C::emvTagListArray, &C::setEmvTagList, "CoreEmvTag")
            .property("applicationListArray", &C::applicationListArray, &C::setApplicationList, "CoreApplication")
            .property("caCertificateListArray", &C::caCertificateListArray, &C::setCaCertificateList, "CoreCaCertificate")
            .property("merchantDetails", &C::merchantDetails, &C::setMerchantDetails, "CoreMerchantDetails")
            .build();
    return table;
}

}  // namespace trovix
