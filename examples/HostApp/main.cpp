// Example host app: shows how a point-of-sale app drives the SDK. It grows
// with the SDK until it runs a whole card sale.
#include "Platform/Bundle.h"
#include "Platform/ConsoleLogDestination.h"
#include "Platform/Log.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Manager/TVXLogFormatter.h"
#include "Trovix/Trovix.h"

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

// Start-up: the SDK's bundle, the product class and a log line in the SDK's
// format (here also on the console, so the example shows it).
void startSdk() {
    platform::Bundle::setSdkBundleDirectory(TROVIX_EXAMPLE_BUNDLE_DIR);
    trovix::Trovix::initializeWithTerminal(nullptr);  // the gateway edition's terminal goes here
    auto console = std::make_shared<platform::ConsoleLogDestination>(platform::ConsoleLogDestination::Stream::StandardOutput);
    console->setLogFormatter(std::make_shared<trovix::TVXLogFormatter>());
    platform::Log::addDestination(console, platform::LogLevel::Error);
    platform::logError("Trovix SDK " + trovix::Trovix::currentVersion().value_or("?") + " started",
                       platform::LogSource::method("ExampleHostApp", "startSdk"));
}

int main() {
    startSdk();
    amountsDemo();
    return 0;
}
