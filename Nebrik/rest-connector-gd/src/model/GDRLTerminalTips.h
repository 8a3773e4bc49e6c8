// The settings reply's list of GDRLTerminalTip entries under "terminalTip".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLElementList.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalTip.h"

namespace trovix {

class GDRLTerminalTips : public GDRLElementList {
public:
    GDRLTerminalTips() : GDRLElementList("terminalTip", GDJSONArray::classOf<GDRLTerminalTip>()) {}
    const GDJSONArray& terminalTip() const { return list(); }
};

}  // namespace trovix
