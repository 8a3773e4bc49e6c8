// Example host app: shows how a point-of-sale app drives the SDK. It grows
// with the SDK until it runs a whole card sale.
#include "Trovix/Core/Components/TVXAmount.h"

#include <iostream>

using trovix::TVXAmount;

namespace {

// Money arithmetic: amounts are decimal, rounded half-to-even to cents.
void amountsDemo() {
    auto price = TVXAmount::amountWithString("19.99");
    auto discount = TVXAmount::amountWithString("2.505");  // rounds to 2.50
    auto shipping = TVXAmount::amountWithDouble(4.015);    // rounds to 4.02
    std::cout << "price     " << price->stringValue() << "\n"
              << "discount  " << discount->stringValue() << "\n"
              << "shipping  " << shipping->stringValue() << "\n";
    auto total = TVXAmount::amountWithDecimal(price->decimalValue());
    total->subtract(discount).add(shipping);  // changes and returns the receiver
    std::cout << "total     " << total->stringValue() << "\n";
}

}  // namespace

int main() {
    amountsDemo();
    return 0;
}
