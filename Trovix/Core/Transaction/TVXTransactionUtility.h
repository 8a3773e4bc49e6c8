// Makes the SDK's transaction identifiers (`internalID`, the store's key):
// 18 digits, the local date and time as calendar year, month, day, hour
// (00-23), minute, second and the fraction of the second to four digits
// ("yyyyMMddHHmmssSSSS", Gregorian calendar, device time zone, ASCII digits).
//
// Every identifier is strictly greater, as a number, than the last one issued
// in the process: one that would not be (two in the same millisecond, or the
// clock set back) is the last one plus one, so no two transactions share a
// key. Any thread.
#pragma once

#include <string>

namespace trovix {

class TVXTransactionUtility {
public:
    static std::string generateTransactionID();
    // For tests that run one after another in one process: the next
    // identifier follows the clock alone again, as the first of a fresh
    // process does.
    static void resetForTesting();
};

}  // namespace trovix
