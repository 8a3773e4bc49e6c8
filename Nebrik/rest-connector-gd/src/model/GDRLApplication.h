// One EMV application of the settings reply, as the reader needs it.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLApplication : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;

    GD_FIELD(applicationMatchType, setApplicationMatchType)
    GD_FIELD(card, setCard)
    GD_FIELD(identifier, setIdentifier)
    GD_FIELD(version, setVersion)

private:
    Field applicationMatchType_;
    Field card_;
    Field identifier_;
    Field version_;
};

}  // namespace trovix
