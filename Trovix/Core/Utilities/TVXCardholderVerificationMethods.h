// TVXCardholderVerificationMethod: how the cardholder was verified. TVXCardholderVerificationMethods holds its name
// table and the two look-ups. Class operations only; any thread.
#pragma once

#include "Trovix/Core/Utilities/TVXNameTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovix {

enum class TVXCardholderVerificationMethod : std::uint64_t {
    UNKNOWN = 0,
    NONE = 1,
    PIN = 2,
    SIGNATURE = 3,
    BIOMETRIC = 4,
    VOICE = 5,
    OTHER = 6,
};

class TVXCardholderVerificationMethods : public TVXNameTableLookups<TVXCardholderVerificationMethods, TVXCardholderVerificationMethod> {
public:
    // Name to number; built on first use.
    static const std::map<std::string, std::uint64_t>& cvms();

    // The method from the value of EMV tag 9F34 (CVM Results) as hex text:
    // the low six bits of its first byte are the CVM code. Missing, blank or
    // shorter than two characters, or not starting with two hex digits:
    // UNKNOWN. Never gives BIOMETRIC or VOICE.
    static TVXCardholderVerificationMethod cvmFromTag9f34(const std::optional<std::string>& tagValue);

private:
    friend TVXNameTableLookups<TVXCardholderVerificationMethods, TVXCardholderVerificationMethod>;
    static const TVXNameTable<TVXCardholderVerificationMethod>& names();
};

}  // namespace trovix
