#include "Trovix/Core/Utilities/TVXCardholderVerificationMethods.h"

#include "Platform/Records/Hex.h"
#include "Trovix/Core/Categories/NSStringHelper.h"

namespace trovix {

const TVXNameTable<TVXCardholderVerificationMethod>& TVXCardholderVerificationMethods::names() {
    static const TVXNameTable<TVXCardholderVerificationMethod> table{
        {"UNKNOWN", TVXCardholderVerificationMethod::UNKNOWN},
        {"NONE", TVXCardholderVerificationMethod::NONE},
        {"PIN", TVXCardholderVerificationMethod::PIN},
        {"SIGNATURE", TVXCardholderVerificationMethod::SIGNATURE},
        {"BIOMETRIC", TVXCardholderVerificationMethod::BIOMETRIC},
        {"VOICE", TVXCardholderVerificationMethod::VOICE},
        {"OTHER", TVXCardholderVerificationMethod::OTHER},
    };
    return table;
}

const std::map<std::string, std::uint64_t>& TVXCardholderVerificationMethods::cvms() { return names().table(); }

TVXCardholderVerificationMethod TVXCardholderVerificationMethods::cvmFromTag9f34(
    const std::optional<std::string>& tagValue) {
    using M = TVXCardholderVerificationMethod;
    if (NSStringHelper::isEmptyOrNull(tagValue) || tagValue->size() < 2) return M::UNKNOWN;
    const int high = platform::hexDigitValue((*tagValue)[0]);
    const int low = platform::hexDigitValue((*tagValue)[1]);
    if (high < 0 || low < 0) return M::UNKNOWN;
    // Bits 8 and 7 of the first byte say what happens when the method fails;
    // the method itself is in bits 6 to 1.
    switch ((high * 16 + low) & 0x3F) {
        case 0x00: return M::NONE;       // fail CVM processing
        case 0x01: return M::PIN;        // plaintext PIN verified by the card
        case 0x02: return M::PIN;        // enciphered PIN verified online
        case 0x03: return M::SIGNATURE;  // plaintext PIN by the card and signature
        case 0x04: return M::PIN;        // enciphered PIN verified by the card
        case 0x05: return M::SIGNATURE;  // enciphered PIN by the card and signature
        case 0x1E: return M::SIGNATURE;  // signature
        case 0x1F: return M::NONE;       // no CVM required
        default: return M::OTHER;
    }
}

}  // namespace trovix
