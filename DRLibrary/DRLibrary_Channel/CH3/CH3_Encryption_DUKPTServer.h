// Server-side DUKPT key derivation (112-bit keys): from a base derivation key
// (BDK, 16 bytes) and a key serial number (KSN, 10 bytes) to the initial key
// and the current transaction key with its PIN and data variants. Class
// operations, any thread. A KSN shorter than 10 bytes or a BDK shorter than 16
// bytes gives empty data; longer ones are read for their first 10 and 16 bytes.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>

namespace trovix {

class CH3_Encryption_DUKPTServer {
public:
    // The initial PIN encryption key.
    static platform::Bytes GetIPEK(const platform::Bytes& ksn, const platform::Bytes& bdk);
    // The current transaction key for the KSN's 21-bit counter (the IPEK for
    // a counter of 0).
    static platform::Bytes GetDukptKey(const platform::Bytes& ksn, const platform::Bytes& bdk);
    static platform::Bytes GetPinKeyVar(const platform::Bytes& ksn, const platform::Bytes& bdk);
    static platform::Bytes GetDataKeyVar(const platform::Bytes& ksn, const platform::Bytes& bdk);
    // The data encryption key: the data variant triple-DES encrypted under itself.
    static platform::Bytes GetDataKey(const platform::Bytes& ksn, const platform::Bytes& bdk);

    // Number of set bits.
    static int CountOne(std::uint8_t value);
    // The highest set bit as a mask (0 for 0).
    static std::uint8_t SearchOneCore(std::uint8_t value);
    // A 3-byte mask holding only the highest set bit of the 3-byte counter;
    // all zero for a zero counter (or a counter shorter than 3 bytes).
    static platform::Bytes SearchOne(const platform::Bytes& counter);
    // Sets the mask's bit in bytes 5 to 7 of the 8-byte register and clears it
    // in the counter. Does nothing when a buffer is too short.
    static void procCounter(platform::Bytes& r8, platform::Bytes& counter, const platform::Bytes& mask);
    // The non-reversible key generation step; empty for a register shorter
    // than 8 or a key shorter than 16 bytes.
    static platform::Bytes NonRevKeyGen(const platform::Bytes& r8, const platform::Bytes& key);
};

}  // namespace trovix
