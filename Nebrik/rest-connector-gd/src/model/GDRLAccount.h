// The terminal's identity in a request: operator, category, identifier and
// type, chained in that order.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

namespace trovix {

class GDRLAccount : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_FIELD(_operator, setOperator)
    GD_FIELD(terminalCategory, setTerminalCategory)
    GD_FIELD(terminalId, setTerminalId)
    GD_FIELD(terminalType, setTerminalType)

private:
    Field _operator_;
    Field terminalCategory_;
    Field terminalId_;
    Field terminalType_;
};

}  // namespace trovix
