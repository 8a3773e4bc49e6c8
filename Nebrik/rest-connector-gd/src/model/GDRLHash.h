// The digest record of a signed request: the digest as lower-case hex and
// the algorithm's wire name. Written and read; not hashed.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLHash : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;

    GD_FIELD(digest, setDigest)
    GD_FIELD(messageDigestAlgorithm, setMessageDigestAlgorithm)

private:
    Field digest_;
    Field messageDigestAlgorithm_;
};

}  // namespace trovix
