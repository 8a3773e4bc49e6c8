// The example's exit status: how its sale ended, so that a script can tell
// the endings apart. The usage text in main.cpp lists them.
#pragma once

namespace hostapp {

enum ExitCode : int {
    kApproved = 0,        // approved, stored and every follow-up taken (bridge: the platform took the sale)
    kNotRun = 1,          // a step before or after the sale failed, or the run took too long
    kUsage = 2,           // an argument the example does not know
    kDeclined = 3,        // the issuer or the card declined
    kFailed = 4,          // the sale failed and nothing was charged (11028 included)
    kOutcomeUnknown = 5,  // no whole answer came back (11027); the SDK settled the sale
    kNotReversed = 6,     // approved, not completed, and the reversal failed (11029): void it
};

}  // namespace hostapp
