// The three fixed 8-byte values of the host-to-reader session handshake, a
// driver setting because they must equal the reader firmware's:
// - keyMask: the second half of every handshake key is the first half XOR it;
// - checkBlock: the plaintext whose encryption gives the key check value;
// - tokenMask: XORed into the reader's random number before it becomes the
//   session token.
//
// Defaults are test values (the simulated reader of the tests holds the same
// ones): keyMask 0F1E2D3C4B5A6978, checkBlock 0000000000000000, tokenMask
// A5C3E18796B4D2F0. A deployment sets the values delivered with its readers
// before the first session. They are secrets: nothing logs them.
//
// Process-wide, guarded by a lock; any thread.
#pragma once

#include "Platform/Records/Hex.h"

#include <string>

namespace trovix {

class EmvDevice3_SessionSettings {
public:
    static constexpr const char* kDefaultKeyMask = "0F1E2D3C4B5A6978";
    static constexpr const char* kDefaultCheckBlock = "0000000000000000";
    static constexpr const char* kDefaultTokenMask = "A5C3E18796B4D2F0";

    static platform::Bytes keyMask();
    static platform::Bytes checkBlock();
    static platform::Bytes tokenMask();
    // Each takes 16 hex digits (8 bytes); anything else answers false and
    // keeps the present values.
    static bool setHandshakeValues(const std::string& keyMaskHex, const std::string& checkBlockHex,
                                   const std::string& tokenMaskHex);
    static void resetToDefaults();
};

}  // namespace trovix
