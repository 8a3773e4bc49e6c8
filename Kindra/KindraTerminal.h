// The reader bridge's terminal: a terminal whose authentication always
// succeeds at once, without any network traffic. Its identifier and key are
// the reader's serial number (set by KindraMaster); they are never sent
// anywhere, and the key is never logged.
//
// Made once per process by KindraMaster and handed to the product class,
// which keeps it for the life of the process when it is the first terminal
// it is given; the terminal keeps its KindraEndpoint. Main thread.
#pragma once

#include "Trovix/Core/Terminal/TrovixTerminal.h"

#include <memory>

namespace kindra {

class KindraTerminal : public trovix::TrovixTerminal {
public:
    // Both initialisers add the bridge's transaction class to the SDK's
    // keyed-coding table (once per process).
    KindraTerminal();
    // initWithEndpoint: the base initialiser unchanged.
    explicit KindraTerminal(std::shared_ptr<trovix::TVXEndpoint> endpoint);

    // Calls the handler once, before returning, with success and no error;
    // the endpoint, identifier and key are not looked at.
    void authenticate(trovix::TVXSuccessHandler handler) override;
};

}  // namespace kindra
