/*
 * Adds one field to the track record and leaves the rest of reading, writing and chaining to
 * GDRLTrackData.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLTrackDataContactless.h"

namespace trovix {

void GDRLTrackDataContactless::deserialize(const platform::Value& json) {
    additionalTags_ = readKey(json, "additionalTags");
    GDRLTrackData::deserialize(json);
}

platform::Dictionary& GDRLTrackDataContactless::serialize() {
    platform::Dictionary& root = GDRLTrackData::serialize();
    writeKey("additionalTags", additionalTags_);
    return root;
}

std::optional<std::string> GDRLTrackDataContactless::calcHash() {
    // Must come before the base call, which appends the track's values and returns the finished
    // hash. It also keeps the key order, as "additionalTags" sorts before "cardHolderName".
    appendStringToHash(additionalTags_);
    return GDRLTrackData::calcHash();
}

}  // namespace trovix
