/*
 * Handles the reason and kind shared by both refunds; a subclass must set the kind before calling
 * calcHash here, because type_ is chained as it stands and reading does not fill it.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLRefundBaseMethod.h"

namespace trovix {

void GDRLRefundBaseMethod::deserialize(const platform::Value& json) {
    reason_ = readKey(json, "reason");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLRefundBaseMethod::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("reason", reason_);
    return root;
}

std::optional<std::string> GDRLRefundBaseMethod::calcHash() {
    appendStringToHash(reason_);
    appendStringToHash(type_);
    return GDJSONModel::calcHash();
}

}  // namespace trovix
