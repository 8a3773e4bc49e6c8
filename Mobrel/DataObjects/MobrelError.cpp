/*
 * Makes error records from two sources: the platform's answer, and the client itself when an
 * exchange fails or is refused. The client's own records go through requestError, which leaves
 * their field absent.
 */
#include "Mobrel/DataObjects/MobrelError.h"

namespace mobrel {

std::optional<MobrelError> MobrelError::initFrom(const MobrelJSONReader::Value& decoder) {
    const auto container = decoder.object("MobrelError");
    if (!container) return std::nullopt;
    MobrelError error;
    error.code_ = container->integerIfPresent("code");
    error.severity_ = container->integerIfPresent("severity");
    error.field_ = container->textIfPresent("field");
    error.message_ = container->textIfPresent("msg");
    // One member of the wrong kind drops the whole record, the members already read included.
    if (container->failed()) return std::nullopt;
    return error;
}

MobrelError MobrelError::requestError(std::optional<std::int64_t> code, std::int64_t severity, std::string message) {
    MobrelError error;
    error.code_ = code;
    error.severity_ = severity;
    error.message_ = std::move(message);
    return error;
}

MobrelError MobrelError::invalidResourceID() { return requestError(kInvalidResourceID, 1, "Invalid resource id"); }

MobrelError MobrelError::invalidRequestURL() { return requestError(kInvalidRequestURL, 1, "Invalid request URL"); }

MobrelError MobrelError::invalidRecord() { return requestError(kInvalidRecord, 1, "Invalid record"); }

MobrelError MobrelError::outcomeUnknown(const std::string& transferFailure) {
    // With "timed out" passed in, the middle of the text reads "no answer came (timed out). Look
    // the transaction up".
    return requestError(kOutcomeUnknown, 1,
                        "Outcome unknown: the request was sent but no answer came (" + transferFailure +
                            "). Look the transaction up before sending it again.");
}

}  // namespace mobrel
