// One certification-authority public key of the settings reply (public data, carried as it comes).
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLCaCertificate : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;

    GD_FIELD(certificate, setCertificate)
    GD_FIELD(exponent, setExponent)
    GD_FIELD(rid, setRid)

private:
    Field certificate_;
    Field exponent_;
    Field rid_;
};

}  // namespace trovix
