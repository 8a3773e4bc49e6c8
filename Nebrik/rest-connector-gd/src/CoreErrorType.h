// The gateway SDK's error numbers, carried under "error" by every error
// event. The numbers named here are those the gateway SDK core and the
// request field check produce.
#pragma once

#include <cstdint>

namespace trovix {

using CoreErrorType = std::int32_t;

// Any other failure, and an error record without a number.
inline constexpr CoreErrorType kCoreErrorTypeOther = 0;
// The gateway did not answer in time.
inline constexpr CoreErrorType kCoreErrorTypeTimeout = 5;
// The gateway cannot be reached.
inline constexpr CoreErrorType kCoreErrorTypeServerUnreachable = 6;
// The terminal's settings are incomplete.
inline constexpr CoreErrorType kCoreErrorTypeIncorrectSettings = 11;
// No gateway URL, or an empty one.
inline constexpr CoreErrorType kCoreErrorTypeInvalidUrl = 12;
// A signature was submitted before it held any strokes.
inline constexpr CoreErrorType kCoreErrorTypeSignatureMissing = 13;
// The terminal has no settings yet.
inline constexpr CoreErrorType kCoreErrorTypeSettingsMissing = 15;
// The connection failed or its data could not be read.
inline constexpr CoreErrorType kCoreErrorTypeConnectionError = 16;
// The configuration file gives no gateway URL.
inline constexpr CoreErrorType kCoreErrorTypeNoUrlInConfiguration = 20;
// A sale of a kind that needs a reader while none is connected.
inline constexpr CoreErrorType kCoreErrorTypeDeviceNotConnected = 45;
// The reader plug-in has no delayed authorisation, or refuses it.
inline constexpr CoreErrorType kCoreErrorTypeDelayedAuthNotSupported = 46;
// The terminal is offline and the sale's input method has no offline form.
inline constexpr CoreErrorType kCoreErrorTypeOfflineInputMethod = 56;

// A required field is missing or empty.
inline constexpr CoreErrorType kCoreErrorTypeMissingField = 7;
// The order identifier is not 3 to 24 characters.
inline constexpr CoreErrorType kCoreErrorTypeInvalidOrderIdLength = 27;
// The card security code is not 3 or 4 digits.
inline constexpr CoreErrorType kCoreErrorTypeInvalidCardSecurityCode = 50;
// A text field holds a line feed.
inline constexpr CoreErrorType kCoreErrorTypeLineFeedInField = 51;

}  // namespace trovix
