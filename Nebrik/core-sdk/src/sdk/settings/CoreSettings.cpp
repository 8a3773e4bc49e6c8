#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

platform::Dictionary CoreSettings::getAsJsonObject(const CoreSettings& settings) {
    platform::Dictionary json;
    platform::Array taxes;
    if (const auto list = settings.taxListArray()) {
        for (const auto& tax : *list) {
            if (!tax) continue;
            platform::Dictionary entry;
            entry.setIfPresent("name", tax->name());
            entry.setIfPresent("percentage", tax->percentage());
            entry.setIfPresent("uid", tax->uid());
            taxes.emplace_back(std::move(entry));
        }
    }
    json.set("taxList", platform::Value(std::move(taxes)));
    platform::Array tips;
    if (const auto list = settings.tipListArray()) {
        for (const auto& tip : *list) {
            if (!tip) continue;
            platform::Dictionary entry;
            entry.setIfPresent("percentage", tip->percentage());
            entry.setIfPresent("uid", tip->uid());
            entry.setIfPresent("tipType", tip->tipType());
            tips.emplace_back(std::move(entry));
        }
    }
    json.set("tipList", platform::Value(std::move(tips)));
    json.setIfPresent("currency", CoreCurrencyTable::letterCodeForCurrency(settings.currency()));
    json.setIfPresent("features", settings.features());
    return json;
}

const platform::ClassDescription& CoreSettings::describedClass() {
    using C = CoreSettings;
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
