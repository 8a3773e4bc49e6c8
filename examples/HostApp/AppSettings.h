// What the app keeps for itself and hands to the SDK: its private data
// directory, the store password, the terminal's identifier and key, the
// platform password, and where the SDK's log lines go. A real app keeps
// the secrets in its secure storage; here they come from the environment,
// with example defaults. Main thread.
#pragma once

#include <string>

namespace hostapp {

// TROVIX_EXAMPLE_DATA_DIR, else "TrovixExampleData" (relative to the
// working directory). The SDK keeps its store in its "Documents" folder.
std::string dataDirectory();
// TROVIX_EXAMPLE_STORE_PASSWORD.
std::string storePassword();
// The identifier and key the gateway issued for this terminal
// (TROVIX_EXAMPLE_TERMINAL_KEY).
std::string terminalID();
std::string terminalKey();
// The merchant's password on the payment platform (TROVIX_EXAMPLE_PLATFORM_PASSWORD).
std::string platformPassword();

// The SDK logs to the system log, errors only. The app also shows its
// warnings and errors on the console, in the SDK's line format, on standard
// output so that they stay in order with the app's own lines.
void showSdkWarningsOnConsole();

}  // namespace hostapp
