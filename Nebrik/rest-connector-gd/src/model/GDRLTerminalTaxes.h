// The settings reply's list of GDRLTerminalTax entries under "terminalTax".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLElementList.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTax.h"

namespace trovix {

class GDRLTerminalTaxes : public GDRLElementList {
public:
    GDRLTerminalTaxes() : GDRLElementList("terminalTax", GDJSONArray::classOf<GDRLTerminalTax>()) {}
    const GDJSONArray& terminalTax() const { return list(); }
};

}  // namespace trovix
