// The terminal listener: keeps the gateway terminal's own state from the
// events it sees. It stores retrieved or updated settings (then announces
// them), tracks whether a reader plug-in device is connected, hands device
// initialisations to the plug-in manager, and forwards cancels, sale and
// reversal results, errors, print and card requests and the offline switch
// to a bound reader plug-in.
//
// Runs on the event runner's queue; `connected` is only touched there. Made
// and owned by the terminal's `init:`; sees the terminal weakly.
#pragma once

#include "Nebrik/core-sdk/src/sdk/event/CoreEventListener.h"

#include <atomic>
#include <memory>

namespace trovix {

class GDRLTerminal;

class GDRLTerminalListener : public CoreEventListener {
public:
    // init: binds the terminal.
    explicit GDRLTerminalListener(const std::shared_ptr<GDRLTerminal>& terminal);

    void handle(const std::shared_ptr<GDRLEvent>& event) override;

    bool connected() const { return connected_.load(); }

private:
    std::weak_ptr<GDRLTerminal> terminalConnetor_;
    std::atomic<bool> connected_{false};
};

}  // namespace trovix
