// Settings of the reader channel layer that belong to a deployment rather than
// to the code: the built-in track key and the two seeds of the special check
// byte. Process-wide, read on every thread (guarded by a lock); a host app or
// a test sets them before the reader stack runs. They are secrets or
// reader-matching constants: nothing in the driver logs them.
//
// Defaults:
// - trackKey: 0123456789ABCDEFFEDCBA9876543210 (16 bytes, a two-key triple-DES
//   key). The key that readers sending the encrypted track packets 0x60 and
//   0x65 use, also used to encrypt audio commands of project code 0; a
//   deployment sets the key delivered with its readers.
// - specialCrcSeed1 0xFFFF and specialCrcSeed2 0x1D0F: the two start values
//   of the CRC-16 runs behind the special check byte of the legacy commands
//   27 and 43. They must equal the reader's; the simulated reader of the tests
//   takes the same values from here.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <string>

namespace trovix {

class CH3_ChannelSettings {
public:
    static constexpr const char* kDefaultTrackKey = "0123456789ABCDEFFEDCBA9876543210";
    static constexpr std::uint16_t kDefaultSpecialCrcSeed1 = 0xFFFF;
    static constexpr std::uint16_t kDefaultSpecialCrcSeed2 = 0x1D0F;

    // The track key as bytes (16 bytes).
    static platform::Bytes trackKey();
    // Takes 32 hex digits (16 bytes). Answers false and keeps the present key
    // for anything else.
    static bool setTrackKey(const std::string& hexKey);
    static bool setTrackKey(const platform::Bytes& key);

    static std::uint16_t specialCrcSeed1();
    static std::uint16_t specialCrcSeed2();
    static void setSpecialCrcSeeds(std::uint16_t seed1, std::uint16_t seed2);

    // Every setting back to its default.
    static void resetToDefaults();
};

}  // namespace trovix
