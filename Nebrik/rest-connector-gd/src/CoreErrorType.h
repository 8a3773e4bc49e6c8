// The gateway SDK's error numbers, carried under "error" by every error
// event. Only the numbers of the request field check are named so far.
#pragma once

#include <cstdint>

namespace trovix {

using CoreErrorType = std::int32_t;

// A required field is missing or empty.
inline constexpr CoreErrorType kCoreErrorTypeMissingField = 7;
// The order identifier is not 3 to 24 characters.
inline constexpr CoreErrorType kCoreErrorTypeInvalidOrderIdLength = 27;
// The card security code is not 3 or 4 digits.
inline constexpr CoreErrorType kCoreErrorTypeInvalidCardSecurityCode = 50;
// A text field holds a line feed.
inline constexpr CoreErrorType kCoreErrorTypeLineFeedInField = 51;

}  // namespace trovix
