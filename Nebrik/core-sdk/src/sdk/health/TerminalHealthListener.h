// What a caller of the terminal health checker hears: the checker started,
// it stopped, or the start or stop was refused with an error number (54
// wrong configuration, 15 terminal without settings, 55 offline by hand or
// not checking). Called on the caller's thread, inside the start or stop.
#pragma once

namespace trovix {

class TerminalHealthListener {
public:
    virtual ~TerminalHealthListener() = default;
    virtual void onHealthCheckStarted() {}
    virtual void onHealthCheckStopped() {}
    virtual void onError(int error) { (void)error; }
};

}  // namespace trovix
