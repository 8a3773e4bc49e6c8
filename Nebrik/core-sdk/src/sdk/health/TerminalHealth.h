// The terminal health checker's class operations: its configuration (a
// check's time limit and the interval between checks, process-wide), the
// start and stop of the one current checker, and the gateway terminal's
// question whether a manual change of the offline mode is allowed (it is
// exactly when the terminal has settings; a manual switch to offline also
// stops a running checker).
//
// Nothing in the SDK starts a checker: the host app does, through these
// operations. Any thread; the values and the current checker are guarded.
#pragma once

#include <memory>

namespace trovix {

class GDRLTerminal;
class TerminalHealthChecker;
class TerminalHealthListener;

class TerminalHealth {
public:
    static constexpr int kDefaultTimeout = 5000;
    static constexpr int kDefaultInterval = 10000;

    // configureTerminalHealthChecker:withInterval: accepted (and stored) only
    // when timeout >= 5000, interval > timeout and interval >= 10000.
    static bool configureTerminalHealthChecker(int timeout, int interval);
    // True when the terminal has settings; otherwise false, with a debug line.
    static bool isValidTerminal(const GDRLTerminal& terminal);
    // Errors to the listener, in this order: 54 wrong configuration, 15 no
    // settings, 55 offline by hand. Otherwise a new checker replaces the
    // current one (which stops) and starts; the listener hears it started.
    static void startTerminalHealthCheck(const std::shared_ptr<GDRLTerminal>& terminal,
                                         const std::shared_ptr<TerminalHealthListener>& listener);
    // 15 without settings; nothing without a checker; 55 when not checking.
    static void stopTerminalHealthCheck(const GDRLTerminal& terminal,
                                        const std::shared_ptr<TerminalHealthListener>& listener);
    static bool isTerminalBeingChecked(const GDRLTerminal& terminal);
    // terminalOfflineModeManuallyChanged:withOffline: whether the terminal may
    // be set to the given offline mode by hand.
    static bool terminalOfflineModeManuallyChanged(const GDRLTerminal& terminal, bool offline);

    // The current checker (tests); none before a start.
    static std::shared_ptr<TerminalHealthChecker> currentChecker();
    // Back to the initial values and no checker (tests).
    static void reset();
};

}  // namespace trovix
