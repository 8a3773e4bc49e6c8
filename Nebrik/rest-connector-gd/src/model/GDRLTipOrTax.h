// One entry of a terminal settings update: a tax or a tip, exactly one of
// the two set when the update converter makes it. Written as {"tax": …} or
// {"tip": …}; its chain is the tax's chain, then the tip's.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTax.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTip.h"

#include <memory>

namespace trovix {

class GDRLTipOrTax : public GDJSONModel {
public:
    // Reads "tip", then "tax", each into a new object when present.
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    GD_MODEL(GDRLTerminalTax, tax, setTax)
    GD_MODEL(GDRLTerminalTip, tip, setTip)

private:
    std::shared_ptr<GDRLTerminalTax> tax_;
    std::shared_ptr<GDRLTerminalTip> tip_;
};

}  // namespace trovix
