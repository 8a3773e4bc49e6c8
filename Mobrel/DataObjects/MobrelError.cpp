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

}  // namespace mobrel
