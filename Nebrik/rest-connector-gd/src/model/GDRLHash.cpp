/*
 * Carries a digest and its algorithm name between JSON and members; serialize writes what is set
 * at that moment, so the digest has to be filled in beforehand.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLHash.h"

namespace trovix {

void GDRLHash::deserialize(const platform::Value& json) {
    digest_ = readKey(json, "digest");
    messageDigestAlgorithm_ = readKey(json, "messageDigestAlgorithm");
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLHash::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("digest", digest_);
    writeKey("messageDigestAlgorithm", messageDigestAlgorithm_);
    return root;
}

}  // namespace trovix
