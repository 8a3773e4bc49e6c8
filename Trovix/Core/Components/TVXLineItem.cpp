/*
 * Creates line items and describes their four properties to the record layer, so that code can
 * reach them by name. The surcharge item's table builds on this one.
 */
#include "Trovix/Core/Components/TVXLineItem.h"

#include "Platform/Text/Date.h"
#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// Only this constructor takes the clock time; an item made by the table's factory keeps an ID of 0
// until one is set.
TVXLineItem::TVXLineItem(Text name, Text type, std::shared_ptr<TVXAmount> amount)
    : ID_(platform::Date::now().timeIntervalSince1970()),
      name_(std::move(name)),
      type_(std::move(type)),
      amount_(std::move(amount)) {}

const platform::ClassDescription& TVXLineItem::describedClass() {
    using L = TVXLineItem;
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const platform::ClassDescription table = platform::PropertyTable<L>("TVXLineItem", NSObjectHelper::kSDKLibrary, nullptr)
                                                        .property("ID", &L::ID, &L::setID)
                                                        .property("name", &L::name, &L::setName)
                                                        .property("type", &L::type, &L::setType)
                                                        .property("amount", &L::amount, &L::setAmount, "TVXAmount")
                                                        .factory([] { return std::make_shared<L>(); })
                                                        .build();
    return table;
}

}  // namespace trovix
