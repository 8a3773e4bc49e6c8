#include "Nebrik/core-sdk/src/sdk/health/TerminalHealth.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"

namespace trovix {

bool TerminalHealth::isValidTerminal(const GDRLTerminal& terminal) {
    if (terminal.getSettings()) return true;
    CoreLogger::singleton().log(std::string("Terminal not valid - Retrieve terminal settings and try again."));
    return false;
}

bool TerminalHealth::terminalOfflineModeManuallyChanged(const GDRLTerminal& terminal, bool /*offline*/) {
    return isValidTerminal(terminal);
}

}  // namespace trovix
