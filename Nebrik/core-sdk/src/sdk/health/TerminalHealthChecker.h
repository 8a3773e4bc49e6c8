// One running watch of a terminal's gateway: a repeating timer on the main
// queue asks the connector's health check at every interval, and each
// outcome switches the terminal's offline mode (no answer or not 200:
// offline; 200: online). A completion that finds the terminal's URL changed
// stops the checker and leaves the offline mode alone.
//
// The completion arrives on the HTTP client's worker queue. It is dropped
// when the checker was stopped (or replaced, which stops it) before it
// arrived, so a late reply never changes the offline mode; the decision and
// the switch happen under the checker's lock, which stop also takes.
//
// Made and owned by TerminalHealth; holds the terminal weakly.
#pragma once

#include "Platform/Dispatch/TaskHandle.h"

#include <memory>
#include <mutex>
#include <string>

namespace trovix {

class GDRLTerminal;

class TerminalHealthChecker : public std::enable_shared_from_this<TerminalHealthChecker> {
public:
    // init:withBaseUrl:
    TerminalHealthChecker(const std::shared_ptr<GDRLTerminal>& terminal, std::string baseUrl);
    ~TerminalHealthChecker();

    // startTerminalHealthCheck:withInterval: a check every interval / 1000
    // whole seconds, each limited to `timeout` milliseconds.
    void startTerminalHealthCheck(int timeout, int interval);
    // Cancels the timer; later completions are dropped.
    void stopTerminalHealthCheck();
    // handleTimer: one check now.
    void handleTimer();

    bool isChecking() const;
    void setIsChecking(bool checking);
    const std::string& baseUrl() const { return baseUrl_; }

private:
    void completed(bool healthy);

    const std::string baseUrl_;
    const std::weak_ptr<GDRLTerminal> terminal_;
    mutable std::recursive_mutex lock_;
    platform::TaskHandle timer_;
    bool hasTimer_ = false;
    int timeout_ = 0;
    bool isChecking_ = false;
};

}  // namespace trovix
