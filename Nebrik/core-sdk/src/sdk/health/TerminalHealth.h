// The terminal health checker's class operations that the gateway terminal
// consults. No checker is started in this system, so a manual change of the
// offline mode is answered as it is with no checker running: allowed exactly
// when the terminal has its settings.
//
// Stateless; any thread.
#pragma once

namespace trovix {

class GDRLTerminal;

class TerminalHealth {
public:
    // True when the terminal has settings; otherwise false, with a debug line.
    static bool isValidTerminal(const GDRLTerminal& terminal);
    // terminalOfflineModeManuallyChanged:withOffline: whether the terminal may
    // be set to the given offline mode by hand.
    static bool terminalOfflineModeManuallyChanged(const GDRLTerminal& terminal, bool offline);
};

}  // namespace trovix
