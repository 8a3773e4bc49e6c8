/*
 * Publishes the field's name and value under text keys, pairing each with its getter and setter;
 * the table is built on the first call and shared by all instances.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreCustomField.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

const platform::ClassDescription& CoreCustomField::describedClass() {
    using C = CoreCustomField;
    static const platform::ClassDescription table =
        platform::PropertyTable<C>("CoreCustomField", NSObjectHelper::kSDKLibrary, nullptr)
            .property("name", &C::name, &C::setName)
            .property("value", &C::value, &C::setValue)
            .build();
    return table;
}

}  // namespace trovix
