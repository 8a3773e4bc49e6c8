/*
 * Fills the merchant's details from seven optional texts and describes them as named properties.
 * CoreSettings holds the result as its merchantDetails property.
 */
#include "Nebrik/core-sdk/src/sdk/settings/CoreMerchantDetails.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// The texts are taken by value and moved into the fields, so a caller can hand over its own
// without a copy. All seven have the same type, so the compiler does not notice swapped arguments;
// note that the city comes before the address lines.
CoreMerchantDetails::CoreMerchantDetails(Text name, Text city, Text address1, Text address2, Text address3,
                                         Text country, Text phone)
    : name_(std::move(name)),
      city_(std::move(city)),
      address1_(std::move(address1)),
      address2_(std::move(address2)),
      address3_(std::move(address3)),
      country_(std::move(country)),
      phone_(std::move(phone)) {}

const platform::ClassDescription& CoreMerchantDetails::describedClass() {
    using C = CoreMerchantDetails;
    // No base description is passed: unlike the tax or tip entries, merchant details are not a
    // CoreSetting.
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreMerchantDetails", NSObjectHelper::kSDKLibrary, nullptr)
            .property("name", &C::name, &C::setName)
            .property("city", &C::city, &C::setCity)
            .property("address1", &C::address1, &C::setAddress1)
            .property("address2", &C::address2, &C::setAddress2)
            .property("address3", &C::address3, &C::setAddress3)
            .property("country", &C::country, &C::setCountry)
            .property("phone", &C::phone, &C::setPhone)
            .build();
    return table;
}

}  // namespace trovix
