// EmvDevice3_TagDecodeUtility: turns the reader's device-information answer
// (a tag dictionary: tag text such as "DF12" -> value as upper-case hex text)
// into the named `DeviceInfoDict` the facade's delegate gets with
// onReturnDeviceInfo and the card reader layer copies into its reader
// record; also holds the battery voltage-to-percentage table and the decoder
// of the reader's encryption-method code, which the protocol controllers use
// for their own battery and key reports.
//
// Class operations only, pure functions of their arguments; any thread. The
// shared instance exists for callers that want an object; it holds nothing.
#pragma once

#include "Platform/Records/Value.h"

#include <array>
#include <string>

namespace trovix {

class EmvDevice3_TagDecodeUtility {
public:
    static EmvDevice3_TagDecodeUtility& sharedInstance();
    EmvDevice3_TagDecodeUtility(const EmvDevice3_TagDecodeUtility&) = delete;
    EmvDevice3_TagDecodeUtility& operator=(const EmvDevice3_TagDecodeUtility&) = delete;

    // Battery voltage in volts for each percentage 0..100, strictly rising.
    static const std::array<double, 101>& VOLTAGE_PERCENTAGE();

    // The `DeviceInfoDict`: each entry present only when its source tag is
    // (and, for DF8625 and DF8626, non-empty). A tag value that is not hex
    // text (a character other than a hex digit, or not a text at all) gives
    // no entry, nor does an ASCII entry whose bytes are not ASCII.
    static platform::Dictionary decodeDeviceInfoTlv(const platform::Dictionary& tags);

    // "%d" of the highest percentage whose table voltage the given voltage
    // exceeds (0 when it exceeds none); "0" when the text, its dots removed,
    // holds anything but decimal digits.
    static std::string batteryVoltageToPercentage(const std::string& voltage);

    // The six "kEmvDevice3_EncryptionMethod_*" entries (global values) of a
    // code text of at least 12 characters; an empty record for a shorter
    // text. An encryption-mode character other than "0" or "1" leaves that
    // one entry out: the global numbering has no value for it.
    static platform::Dictionary getEncryptionMethodDict(const std::string& code);

private:
    EmvDevice3_TagDecodeUtility() = default;
};

// The keys of the encryption-method record.
inline constexpr const char* kEmvDevice3_EncryptionMethod_EncryptionAlgorithm =
    "kEmvDevice3_EncryptionMethod_EncryptionAlgorithm";
inline constexpr const char* kEmvDevice3_EncryptionMethod_EncryptionMode = "kEmvDevice3_EncryptionMethod_EncryptionMode";
inline constexpr const char* kEmvDevice3_EncryptionMethod_PaddingMethod = "kEmvDevice3_EncryptionMethod_PaddingMethod";
inline constexpr const char* kEmvDevice3_EncryptionMethod_KeyManagement = "kEmvDevice3_EncryptionMethod_KeyManagement";
inline constexpr const char* kEmvDevice3_EncryptionMethod_TrackFormat = "kEmvDevice3_EncryptionMethod_TrackFormat";
inline constexpr const char* kEmvDevice3_EncryptionMethod_TrackEncoding = "kEmvDevice3_EncryptionMethod_TrackEncoding";

}  // namespace trovix
