// A host app of the installed kit: starts the SDK, reads one of the SDK's own
// texts from its bundle and works out an amount. It names no bundle
// directory: the SDK finds the bundle installed beside its libraries.
#include <Platform/Resources/Bundle.h>
#include <Trovix/Core/Components/TVXAmount.h>
#include <Trovix/Core/Endpoint/TrovixEndpoint.h>
#include <Trovix/Core/Services/TVXErrorHandlerService.h>
#include <Trovix/Core/Terminal/TrovixTerminal.h>
#include <Trovix/Trovix.h>

#include <iostream>
#include <memory>

int main() {
    // The first initialisation decides the terminal for the process; a real
    // app passes its gateway edition's terminal with its own identifier and key.
    auto terminal = std::make_shared<trovix::TrovixTerminal>(std::make_shared<trovix::TrovixEndpoint>());
    terminal->assignTerminalID("CONSUMER-TERMINAL", std::nullopt, "https://gateway.invalid/");
    trovix::Trovix::initializeWithTerminal(terminal);

    std::cout << "sdk version: " << trovix::Trovix::currentVersion().value_or("?") << "\n"
              << "sdk bundle: " << platform::Bundle::sdkBundle()->bundlePath() << "\n";

    // The error's message comes from the SDK bundle's string table.
    auto error = trovix::TVXErrorHandlerService::noDeviceFoundError();
    std::cout << "error text: " << error->message().value_or("") << "\n";

    // Amounts are decimal, rounded half-to-even to cents when made: 2.345
    // becomes 2.34, so the total is 22.33.
    auto total = trovix::TVXAmount::amountWithString("19.99");
    total->add(trovix::TVXAmount::amountWithString("2.345"));
    std::cout << "amount: " << total->stringValue() << "\n";
    return 0;
}
