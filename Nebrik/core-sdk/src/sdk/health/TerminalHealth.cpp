/*
 * Runs the process-wide side of the terminal health check on one shared state: the configured
 * times and the current checker, both behind one mutex. A start reads the times, tests them and
 * the terminal, then swaps a new checker into the state and stops the one it replaced. Stops and
 * queries fetch the checker through `currentChecker` and work on their own reference. The mutex is
 * held just to copy or swap values, so logging, listener calls and checker calls run without it.
 */
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealth.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealthChecker.h"
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealthListener.h"

#include <mutex>
#include <string>
#include <utility>

namespace trovix {

namespace {

struct HealthState {
    std::mutex lock;
    int timeout = TerminalHealth::kDefaultTimeout;
    int interval = TerminalHealth::kDefaultInterval;
    std::shared_ptr<TerminalHealthChecker> checker;
};

// Built on the first call, which the language makes thread-safe, so no start-up order matters.
HealthState& state() {
    static HealthState shared;
    return shared;
}

void debug(const std::string& line) { CoreLogger::singleton().log(line); }

// Both times are in milliseconds. The defaults 5000 and 10000 pass; 8000 with 9000 fails because
// the interval is under 10000, and 12000 with 12000 fails because the interval must exceed the
// timeout.
bool validConfiguration(int timeout, int interval) {
    return timeout >= 5000 && interval > timeout && interval >= 10000;
}

void report(const std::shared_ptr<TerminalHealthListener>& listener, int error) {
    if (listener) listener->onError(error);
}

}  // namespace

bool TerminalHealth::configureTerminalHealthChecker(int timeout, int interval) {
    if (!validConfiguration(timeout, interval)) return false;
    {
        // Both values change under one lock, so a start can't pair a new timeout with an old
        // interval. A checker already running keeps the times it was started with.
        std::lock_guard<std::mutex> guard(state().lock);
        state().timeout = timeout;
        state().interval = interval;
    }
    debug("Terminal Health Checker was configured with timeout: " + std::to_string(timeout) + " and interval " +
          std::to_string(interval));
    return true;
}

bool TerminalHealth::isValidTerminal(const GDRLTerminal& terminal) {
    if (terminal.getSettings()) return true;
    debug("Terminal not valid - Retrieve terminal settings and try again.");
    return false;
}

void TerminalHealth::startTerminalHealthCheck(const std::shared_ptr<GDRLTerminal>& terminal,
                                              const std::shared_ptr<TerminalHealthListener>& listener) {
    int timeout = 0;
    int interval = 0;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        timeout = state().timeout;
        interval = state().interval;
    }
    if (!validConfiguration(timeout, interval)) {
        debug("Terminal Health Checker has wrong configuration. Please check its timeout/terminal and try again.");
        return report(listener, 54);
    }
    // The null test comes first because `isValidTerminal` takes a reference; a null terminal and
    // one without settings both report 15.
    if (!terminal || !isValidTerminal(*terminal)) {
        debug("Terminal settings missing.");
        return report(listener, 15);
    }
    if (terminal->offlineSdkMode()) {
        debug("Terminal was manually set to offline mode. Please turn the offline mode off and try again.");
        return report(listener, 55);
    }
    // The checker keeps the URL as it is now and later compares it with the terminal's, so a
    // terminal whose URL changes needs a new start.
    auto checker = std::make_shared<TerminalHealthChecker>(terminal, terminal->getTerminalURL());
    std::shared_ptr<TerminalHealthChecker> replaced;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        // Swapping under the lock lets concurrent starts each take out a different predecessor, so
        // each replaced checker is stopped by the start that displaced it.
        replaced = std::exchange(state().checker, checker);
    }
    if (replaced) replaced->stopTerminalHealthCheck();
    checker->startTerminalHealthCheck(timeout, interval);
    debug("Started checking terminal.");
    if (listener) listener->onHealthCheckStarted();
}

void TerminalHealth::stopTerminalHealthCheck(const GDRLTerminal& terminal,
                                             const std::shared_ptr<TerminalHealthListener>& listener) {
    if (!isValidTerminal(terminal)) return report(listener, 15);
    auto checker = currentChecker();
    if (!checker) return;
    // A stopped checker stays in the shared state, so a second stop still finds it, skips this
    // branch and reports 55.
    if (checker->isChecking()) {
        checker->stopTerminalHealthCheck();
        debug("Stopped checking terminal.");
        if (listener) listener->onHealthCheckStopped();
        return;
    }
    debug("Terminal Health Checker not started");
    report(listener, 55);
}

bool TerminalHealth::isTerminalBeingChecked(const GDRLTerminal& terminal) {
    if (!isValidTerminal(terminal)) return false;
    auto checker = currentChecker();
    return checker && checker->isChecking();
}

bool TerminalHealth::terminalOfflineModeManuallyChanged(const GDRLTerminal& terminal, bool offline) {
    const bool answer = isValidTerminal(terminal);
    // Switching back to online just returns the answer; it doesn't restart a checker.
    if (answer && offline) {
        debug("Terminal manually set to offline mode");
        auto checker = currentChecker();
        // The null listener keeps this stop silent towards the host.
        if (checker && checker->isChecking()) stopTerminalHealthCheck(terminal, nullptr);
        debug("The health check for the terminal has stopped.");
    }
    return answer;
}

std::shared_ptr<TerminalHealthChecker> TerminalHealth::currentChecker() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().checker;
}

void TerminalHealth::reset() {
    std::shared_ptr<TerminalHealthChecker> checker;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().timeout = kDefaultTimeout;
        state().interval = kDefaultInterval;
        // The checker leaves the state under the lock but is stopped after it, as in a start.
        checker = std::exchange(state().checker, nullptr);
    }
    if (checker) checker->stopTerminalHealthCheck();
}

}  // namespace trovix
