/*
 * Carries the encrypted PIN block as one nested model: reading replaces it with what the JSON
 * holds, and writing and chaining hand it to the base helpers before the result is returned.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLPinDetails.h"

namespace trovix {

void GDRLPinDetails::deserialize(const platform::Value& json) {
    dukptPinDetails_ = readModel<GDRLDukptPinDetails>(json, "dukptPinDetails");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLPinDetails::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeModel("dukptPinDetails", dukptPinDetails_.get());
    return root;
}

std::optional<std::string> GDRLPinDetails::calcHash() {
    appendModelToHash(dukptPinDetails_.get());
    return GDJSONModel::calcHash();
}

}  // namespace trovix
