/*
 * Keeps the error number and message text inside the userInfo record, so the accessors read them
 * back from there and a copied record carries everything the mapping needs.
 */
#include "Nebrik/rest-connector-gd/src/RestConnectorError.h"

namespace trovix {

RestConnectorError::RestConnectorError(CoreErrorType error, std::optional<std::string> message) {
    userInfo_.set("error", platform::Value(static_cast<std::int64_t>(error)));
    if (message) userInfo_.set("message", platform::Value(std::move(*message)));
}

RestConnectorError RestConnectorError::withCode(int code, platform::Dictionary userInfo,
                                                std::optional<std::string> description) {
    // Starts with the class's own domain; the given record is taken whole, so "error" and
    // "message" exist here if the caller put them in.
    RestConnectorError made;
    made.code_ = code;
    made.userInfo_ = std::move(userInfo);
    made.description_ = std::move(description);
    return made;
}

CoreErrorType RestConnectorError::error() const {
    // A record without a readable number counts as kCoreErrorTypeOther.
    return static_cast<CoreErrorType>(userInfo_.signedInteger("error").valueOr(kCoreErrorTypeOther));
}

std::optional<std::string> RestConnectorError::message() const {
    auto found = userInfo_.text("message");
    // Checked first, so an absent message stays distinct from an empty one.
    if (!found.isFound()) return std::nullopt;
    return found.valueOr({});
}

bool RestConnectorError::outcomeUnknown() const { return userInfo_.boolean(kOutcomeUnknownKey).valueOr(false); }

void RestConnectorError::setOutcomeUnknown() { userInfo_.set(kOutcomeUnknownKey, true); }

}  // namespace trovix
